#pragma once

#include "merge/delivery/DeliveryEntry.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

// The SQLite file that remembers, across runs and crashes, which letter of
// which run went where. A row "in invio" is on the disk (synced) when
// record() returns, so a letter marked so before its handover is known
// after a crash, a power cut included. Any other row survives the program's
// crash at once and a power cut from the next "in invio" on: lost to a
// power cut before that, its letter reads "in invio" again, which a later
// run reports "da verificare" and never sends twice. Several processes may
// share the file; each call waits a while for another's write to end.
class DeliveryJournal
{
public:
    // Opens or creates the journal at `path`; nullptr with an Italian line
    // in `error` when it cannot.
    static std::unique_ptr<DeliveryJournal> open(const QString &path, QString *error);
    ~DeliveryJournal();
    DeliveryJournal(const DeliveryJournal &) = delete;
    DeliveryJournal &operator=(const DeliveryJournal &) = delete;

    // The journal beside Log.txt.
    static QString defaultPath();

    std::optional<DeliveryEntry> find(const QString &runKey, const QString &letterKey) const;

    // Writes the letter's row, replacing an earlier one of the same run.
    bool record(const QString &runKey, const DeliveryEntry &entry, QString *error);

    // Every letter of a run, in the order first recorded.
    QList<DeliveryEntry> entries(const QString &runKey) const;

private:
    explicit DeliveryJournal(sqlite3 *db);
    sqlite3 *m_db;
    bool m_syncing = true;
};
