/*
 * Derives SystemClock from Clock, overriding now() to return a QDateTime.
 */
#pragma once

#include "platform/core/Clock.h"

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};
