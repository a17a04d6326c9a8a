#include "archive/core/ArchiveLocation.h"

#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Info.ini holds one short line; anything longer than this is not a path.
constexpr qint64 maxIniLine = 64 * 1024;

bool isOrdinaryFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The entry of `folder` called `name` in any letter case, as Windows finds
// it: that exact name when it is there, else the first in name order.
QString entryIgnoringCase(const QString &folder, const QString &name, QDir::Filters filters)
{
    const QStringList entries = QDir(folder).entryList(filters | QDir::Hidden, QDir::Name);
    if (entries.contains(name))
        return name;
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

ArchiveLocation::ArchiveLocation(FileChooser &files, MessageBoxService &messages)
    : m_files(files)
    , m_messages(messages)
{
}

QString ArchiveLocation::productList()
{
    return QStringLiteral("'Contabra' o 'Servora' o 'Vendara'");
}

QString ArchiveLocation::iniPath()
{
    return AppPaths::inDataFolder(QStringLiteral("Info.ini"));
}

QString ArchiveLocation::demoArchive()
{
    const QString installed = AppPaths::installedDataFolder();
    if (installed.isEmpty())
        return {};
    const QString path = installed + QStringLiteral("/off.mdb");
    return isOrdinaryFile(path) ? path : QString();
}

QString ArchiveLocation::TrovaDatabase()
{
    QString path = CaricaDatabase();
    if (!path.isEmpty())
        return path;

    path = RicercaDatabase();
    if (!path.isEmpty()) {
        // The demo is not the user's archive: the next start looks again, so
        // an archive put in place later is found.
        if (!isDemo(path))
            SalvaDatabase(path);
        return path;
    }

    m_messages.show(MessageBoxService::Icon::Exclamation,
        QStringLiteral("Necessario Archivio di Clienti di ") + productList(),
        QStringLiteral("Occorre specificare la cartella dell'archivio di ") + productList()
            + QStringLiteral(" per poter leggere i dati dei clienti."));
    return {};
}

QString ArchiveLocation::CaricaDatabase() const
{
    if (!isOrdinaryFile(iniPath()))
        return {};
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readLine(maxIniLine);
    // Only the line itself counts: drop its end and any NUL that would cut
    // the path short when handed to the system.
    QString text = QString::fromLocal8Bit(line);
    text.remove(QLatin1Char('\0'));
    return text.trimmed();
}

QString ArchiveLocation::RicercaDatabase()
{
    for (const QString &folder : { AppPaths::programFolder(), AppPaths::userDataFolder() }) {
        const QString name = entryIgnoringCase(folder, QStringLiteral("off.mdb"), QDir::Files);
        const QString path = folder + QLatin1Char('/') + name;
        if (!name.isEmpty() && isOrdinaryFile(path))
            return path;
    }

    const QString wine = wineDefaultLocation();
    if (!wine.isEmpty())
        return wine;

    const QString demo = demoArchive();
    if (!demo.isEmpty())
        return demo;

    return askUser();
}

QString ArchiveLocation::askUser()
{
    const QString chosen = m_files.openFile(QStringLiteral("Seleziona l'archivio di ") + productList(),
        AppPaths::bundledFilesFolder(),
        { QStringLiteral("Archivio (off.mdb)"), QStringLiteral("Tutti i file (*.*)") });
    return chosen.trimmed();
}

QString ArchiveLocation::chooseArchive()
{
    // The user's choice is the one kept, the demo too: the next start opens it.
    const QString path = askUser();
    if (!path.isEmpty())
        SalvaDatabase(path);
    return path;
}

bool ArchiveLocation::isDemo(const QString &path)
{
    const QString demo = demoArchive();
    return !demo.isEmpty() && QFileInfo(path).canonicalFilePath() == QFileInfo(demo).canonicalFilePath();
}

void ArchiveLocation::SalvaDatabase(const QString &path) const
{
    // A failure is silent: the next start searches again.
    SafeWrite::replace(iniPath(), path.toLocal8Bit() + "\r\n", nullptr);
}

QString ArchiveLocation::wineDefaultLocation()
{
    // The Windows default, c:\program files\contabra\off.mdb, inside the
    // Wine drive where the archive's product runs on Linux.
    const QStringList parts { QStringLiteral("program files"), QStringLiteral("contabra"),
        QStringLiteral("off.mdb") };
    QString current = QDir::homePath() + QStringLiteral("/.wine/drive_c");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const QString match = entryIgnoringCase(current, parts.at(i), last ? QDir::Files : QDir::Dirs);
        if (match.isEmpty())
            return {};
        current += QLatin1Char('/') + match;
    }
    return isOrdinaryFile(current) ? current : QString();
}
