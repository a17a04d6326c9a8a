#pragma once

#include "platform/core/FileViewer.h"

// FileViewer through the desktop's file associations (xdg-open on Linux).
class QtFileViewer : public FileViewer
{
public:
    bool open(const QString &path) override;
    bool openUrl(const QUrl &url) override;
};
