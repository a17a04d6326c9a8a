#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString &overriddenFolder()
{
    static QString folder;
    return folder;
}
} // namespace

namespace AppPaths {

QString programFolder()
{
    QString folder = overriddenFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

void setProgramFolder(const QString &folder)
{
    overriddenFolder() = folder;
}

QString inProgramFolder(const QString &fileName)
{
    return programFolder() + QLatin1Char('/') + fileName;
}

QString cacheFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = base + QStringLiteral("/plicora");
    QDir().mkpath(folder);
    return folder;
}

} // namespace AppPaths
