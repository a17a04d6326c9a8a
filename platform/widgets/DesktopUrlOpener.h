#pragma once

#include "platform/oauth/UrlOpener.h"

// The desktop's browser, through QDesktopServices.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};
