/*
 * Works out the program's folders afresh at each call, starting from the program folder or the one
 * set in its place. Whether the installed data folder exists decides between an installed layout
 * and a build folder, and so where bundled files are read and data is written.
 */
#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Empty means that no other folder is set; setting an empty one returns to the executable's
// folder.
QString &overriddenFolder()
{
    static QString folder;
    return folder;
}

QString relativeToProgram(const char *relativePath)
{
    return QDir::cleanPath(AppPaths::programFolder() + QLatin1Char('/') + QLatin1String(relativePath));
}
} // namespace

namespace AppPaths {

QString programFolder()
{
    QString folder = overriddenFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // Stops at one character so that the root "/" survives.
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

QString installedDataFolder()
{
    const QString folder = relativeToProgram(PLICORA_DATA_FROM_PROGRAM);
    // A missing folder gives an empty text, which the callers here take as "not installed".
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString bundledFilesFolder()
{
    const QString installed = installedDataFolder();
    return installed.isEmpty() ? programFolder() : installed;
}

QString helperFolder()
{
    return relativeToProgram(PLICORA_HELPERS_FROM_PROGRAM);
}

QString userDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString dataFolder()
{
    // An installed program uses the user's folder even when its own is writable.
    const QFileInfo program(programFolder());
    if (program.isDir() && program.isWritable() && installedDataFolder().isEmpty())
        return programFolder();
    return userDataFolder();
}

QString inDataFolder(const QString &fileName)
{
    return dataFolder() + QLatin1Char('/') + fileName;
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
