#pragma once

#include <QUrl>

// Opens a web address in the user's browser (the desktop's, in the window;
// a fake that follows the address itself in the tests).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when no browser could be started.
    virtual bool open(const QUrl &url) = 0;
};
