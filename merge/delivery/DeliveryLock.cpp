/*
 * Keeps two runs of one mailing apart with a lock file in a folder beside the journal. take()
 * tries once and never waits; the object it returns holds the lock until it is destroyed. When it
 * returns nullptr, a message written to `error` means the lock could not be made, otherwise
 * another run has it.
 */
#include "merge/delivery/DeliveryLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

DeliveryLock::DeliveryLock(std::unique_ptr<QLockFile> file)
    : m_file(std::move(file))
{
}

DeliveryLock::~DeliveryLock() = default;

std::unique_ptr<DeliveryLock> DeliveryLock::take(
    const QString &journalPath, const QString &runKey, QDateTime *startedAt, QString *error)
{
    // Cleared first, so an old value of the caller's cannot pass for the start of another run.
    if (startedAt)
        *startedAt = QDateTime();
    const QFileInfo journal(journalPath);
    const QString folder
        = journal.absoluteDir().filePath(journal.completeBaseName() + QStringLiteral("-in-corso"));
    if (!QDir().mkpath(folder)) {
        if (error)
            *error
                = QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(folder));
        return nullptr;
    }
    const QString path = QDir(folder).filePath(runKey.left(32) + QStringLiteral(".lock"));
    auto file = std::make_unique<QLockFile>(path);
    // Only a lock whose program is gone is stale, however long a run lasts.
    file->setStaleLockTime(0);
    if (file->tryLock(0))
        return std::unique_ptr<DeliveryLock>(new DeliveryLock(std::move(file)));
    if (file->error() == QLockFile::LockFailedError) {
        // QLockFile writes the file when it takes the lock, so the file's time tells when the
        // other run began.
        if (startedAt)
            *startedAt = QFileInfo(path).lastModified();
        return nullptr;
    }
    if (error)
        *error = QStringLiteral("Impossibile creare il file %1").arg(QDir::toNativeSeparators(path));
    return nullptr;
}

QString DeliveryLock::busyText(const QDateTime &startedAt)
{
    if (!startedAt.isValid())
        return QStringLiteral("Un invio di queste lettere è già in corso");
    // The quotes around del keep its d from being read as the day.
    const QString when = startedAt.date() == QDate::currentDate()
        ? startedAt.toString(QStringLiteral("HH:mm"))
        : startedAt.toString(QStringLiteral("HH:mm 'del' dd/MM/yyyy"));
    return QStringLiteral("Un invio di queste lettere è già in corso (avviato alle %1)").arg(when);
}
