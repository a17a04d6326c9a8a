#pragma once

#include <QString>
#include <QUrl>

// Shows a finished file (a letter's PDF) in the desktop's program for its
// type, which the user then owns.
class FileViewer
{
public:
    virtual ~FileViewer() = default;
    // False when no program could be started for it.
    virtual bool open(const QString &path) = 0;
    // A local page at one of its anchors (the help), or a link.
    virtual bool openUrl(const QUrl &url) { return open(url.toLocalFile()); }
};
