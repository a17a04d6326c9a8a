/*
 * Hands local paths, turned into file URLs, and ready URLs to QDesktopServices.
 */
#include "platform/widgets/QtFileViewer.h"

#include <QDesktopServices>
#include <QUrl>

bool QtFileViewer::open(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtFileViewer::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
