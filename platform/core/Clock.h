#pragma once

#include <QDateTime>

// The time of day as the program sees it; tests freeze it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
