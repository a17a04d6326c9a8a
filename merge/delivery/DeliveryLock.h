#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

class QLockFile;

// Held while a run of one mailing is under way, by whichever program runs
// it (the window or plicora-merge): a second run of the same mailing does
// not start beside it. A lock whose program has died is taken over.
class DeliveryLock
{
public:
    // Takes the lock of the mailing `runKey` of the journal at `journalPath`.
    // nullptr when another run holds it: `startedAt` then says since when
    // (invalid when unknown); also nullptr, with `startedAt` invalid and an
    // Italian line in `error`, when the lock cannot be made.
    static std::unique_ptr<DeliveryLock> take(
        const QString &journalPath, const QString &runKey, QDateTime *startedAt, QString *error);
    ~DeliveryLock();
    DeliveryLock(const DeliveryLock &) = delete;
    DeliveryLock &operator=(const DeliveryLock &) = delete;

    // The message for a run that found the lock held.
    static QString busyText(const QDateTime &startedAt);

private:
    explicit DeliveryLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> m_file;
};
