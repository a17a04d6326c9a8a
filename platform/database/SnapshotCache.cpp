#include "platform/database/SnapshotCache.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Logging.h"
#include "platform/core/SafeWrite.h"
#include "platform/database/ArchiveFormat.h"
#include "platform/database/SnapshotProcess.h"
#include "platform/database/SqliteConnection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Bumped whenever the reader writes snapshots differently.
const char *snapshotVersion = "2";

int readsInThisProcess = 0;
std::chrono::milliseconds fixedTimeLimit { 0 };

// File times tick coarsely (2 s on FAT and some network shares): a file
// modified this recently may change again without its identity changing.
constexpr qint64 settleTimeNs = 3'000'000'000;

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A reader failure on an unchanged archive is not worth another wait.
QHash<QString, QString> &knownFailures()
{
    static QHash<QString, QString> failures;
    return failures;
}

QString hashOf(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}

struct Identity
{
    QString canonicalPath;
    QString key;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

Identity identityOf(const QString &archivePath, const QStringList &tables)
{
    const QFileInfo info(archivePath);
    if (archivePath.isEmpty() || !info.exists())
        throw DatabaseError(QStringLiteral("Impossibile trovare il file '%1'.").arg(archivePath));
    if (info.isDir())
        throw DatabaseError(QStringLiteral("'%1' è una cartella, non un archivio.").arg(archivePath));

    Identity identity;
    identity.canonicalPath = info.canonicalFilePath();
    struct stat status;
    if (::stat(QFile::encodeName(identity.canonicalPath).constData(), &status) != 0)
        throw DatabaseError(QStringLiteral("Impossibile trovare il file '%1'.").arg(archivePath));
    identity.size = qint64(status.st_size);
    identity.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.key = QStringList { QString::fromLatin1(snapshotVersion), identity.canonicalPath,
        QString::number(status.st_dev), QString::number(status.st_ino), QString::number(status.st_size),
        QString::number(status.st_mtim.tv_sec), QString::number(status.st_mtim.tv_nsec),
        tables.join(QLatin1Char(',')) }
                       .join(QLatin1Char('|'));
    return identity;
}

// "<archive>-<version of it>.sqlite": all snapshots of one archive share the first part.
QString archivePart(const Identity &identity, const QStringList &tables)
{
    return hashOf(identity.canonicalPath + QLatin1Char('|') + tables.join(QLatin1Char(',')));
}

// Older versions of the same archive, and files left behind by readers that
// were stopped long ago (a reader in progress is never that old).
void removeOlderSnapshots(const QString &folder, const QString &archive, const QString &keep)
{
    const QDir dir(folder);
    const QDateTime abandoned = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList files = dir.entryInfoList({ archive + QStringLiteral("-*") }, QDir::Files);
    for (const QFileInfo &file : files) {
        const bool temporary = file.fileName().endsWith(QLatin1String(".tmp"));
        if (file.fileName() != keep && (!temporary || file.lastModified() < abandoned))
            QFile::remove(file.filePath());
    }
}

void checkReadable(const QString &archivePath, const QString &canonicalPath)
{
    QFile file(canonicalPath);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(
            QStringLiteral("Impossibile aprire il file '%1': %2.").arg(archivePath, file.errorString()));
    if (detectArchiveFormat(file.read(archiveSignatureSize)) == ArchiveFormat::Unknown)
        throw DatabaseError(QStringLiteral("Formato di database '%1' non riconosciuto.").arg(archivePath));
}

// The reader stamps its snapshot with the identity it was asked for;
// anything else in the file means the reader went wrong. An empty key
// accepts any stamp.
bool isStamped(const QString &snapshotPath, const QString &key)
{
    try {
        const SqliteConnection connection(snapshotPath);
        Snapshot stamp
            = connection.query(QStringLiteral("SELECT value FROM plicora_snapshot WHERE name = 'identity'"));
        return !stamp.isEof() && (key.isEmpty() || stamp.value(0).toString() == key);
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace

QString SnapshotCache::folder()
{
    return AppPaths::cacheFolder() + QStringLiteral("/snapshots");
}

int SnapshotCache::archiveReads()
{
    return readsInThisProcess;
}

std::chrono::milliseconds SnapshotCache::timeLimitFor(qint64 fileSize)
{
    if (fixedTimeLimit.count() > 0)
        return fixedTimeLimit;
    // A healthy file is read at well over 50 MiB/s; leave room for a busy machine.
    constexpr qint64 bytesPerExtraSecond = 4 * 1024 * 1024;
    return std::chrono::milliseconds(4000 + 1000 * (fileSize / bytesPerExtraSecond));
}

void SnapshotCache::setTimeLimit(std::chrono::milliseconds limit)
{
    fixedTimeLimit = limit;
}

bool SnapshotCache::isIntact(const QString &snapshotPath)
{
    return isStamped(snapshotPath, {});
}

void SnapshotCache::discard(const QString &snapshotPath)
{
    QFile::remove(snapshotPath);
}

QString SnapshotCache::snapshotFor(const QString &archivePath, const QStringList &tables)
{
    // A file that changes while it is read is read again; give up if it never settles.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Identity identity = identityOf(archivePath, tables);
        const QString archive = archivePart(identity, tables);
        const QString name = archive + QLatin1Char('-') + hashOf(identity.key) + QStringLiteral(".sqlite");
        const QString cacheFolder = folder();
        const QString snapshotPath = cacheFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(snapshotPath)) {
            if (isStamped(snapshotPath, identity.key)) {
                qCDebug(lcArchive) << "snapshot reused:" << snapshotPath;
                return snapshotPath;
            }
            // Emptied or cut short (a crash, a full disk): read the archive again.
            QFile::remove(snapshotPath);
        }

        const QString program = SnapshotProcess::program();
        const QString failureKey = identity.key + QLatin1Char('|') + program;
        if (const auto known = knownFailures().constFind(failureKey); known != knownFailures().constEnd())
            throw DatabaseError(*known);

        checkReadable(archivePath, identity.canonicalPath);
        if (!QDir().mkpath(cacheFolder))
            throw DatabaseError(QStringLiteral("Impossibile creare la cartella delle copie di lavoro '%1'.")
                                    .arg(cacheFolder));

        // A snapshot of a file that has not settled serves this open only.
        const bool settled = identity.modifiedNs < nowNs() - settleTimeNs;
        static std::atomic<int> counter { 0 };
        const QString unique = QStringLiteral("%1-%2").arg(::getpid()).arg(++counter);
        const QString keptName
            = settled ? name : name.chopped(7) + QLatin1Char('.') + unique + QStringLiteral(".once.sqlite");
        const QString keptPath = cacheFolder + QLatin1Char('/') + keptName;
        const QString temporaryPath = cacheFolder + QLatin1Char('/') + name.chopped(7) + QLatin1Char('.')
            + unique + QStringLiteral(".tmp");
        const QStringList arguments { identity.canonicalPath, temporaryPath, QStringLiteral("--tables"),
            tables.join(QLatin1Char(',')), QStringLiteral("--identity"), identity.key };
        ++readsInThisProcess;
        qCDebug(lcArchive) << "snapshot build:" << archivePath << "tables" << tables;
        QString description;
        auto outcome
            = SnapshotProcess::run(archivePath, arguments, timeLimitFor(identity.size), &description);
        if (outcome == SnapshotProcess::Outcome::Done && !isStamped(temporaryPath, identity.key)) {
            outcome = SnapshotProcess::Outcome::ArchiveFailure;
            description
                = QStringLiteral("Lettura dell'archivio '%1' non riuscita: il programma di lettura ha "
                                 "prodotto un risultato non valido.")
                      .arg(archivePath);
        }
        if (outcome != SnapshotProcess::Outcome::Done) {
            qCDebug(lcArchive) << "snapshot build failed:" << description;
            QFile::remove(temporaryPath);
            if (outcome == SnapshotProcess::Outcome::ArchiveFailure && settled)
                knownFailures().insert(failureKey, description);
            throw DatabaseError(description);
        }

        if (identityOf(archivePath, tables).key != identity.key) {
            QFile::remove(temporaryPath);
            continue;
        }
        // On the disk before it gets its name, so a crash never leaves an empty snapshot.
        QString failure;
        if (!SafeWrite::commit(temporaryPath, keptPath, &failure))
            throw DatabaseError(failure);
        removeOlderSnapshots(cacheFolder, archive, keptName);
        qCDebug(lcArchive) << "snapshot built:" << keptPath;
        return keptPath;
    }
    throw DatabaseError(
        QStringLiteral("L'archivio '%1' è cambiato durante ogni tentativo di lettura: riprovare più tardi.")
            .arg(archivePath));
}
