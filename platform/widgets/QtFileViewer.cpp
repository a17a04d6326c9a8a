#include "platform/widgets/QtFileViewer.h"

#include <QDesktopServices>
#include <QUrl>

bool QtFileViewer::open(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
