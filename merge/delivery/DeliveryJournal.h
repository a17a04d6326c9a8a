#pragma once

#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/DeliveryReceipt.h"
#include "merge/delivery/Mailing.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

// The SQLite file that remembers, across runs and crashes, which letter of
// which run went where. A row "in invio" is on the disk (synced) when
// record() returns, so a letter marked so before its handover is known
// after a crash, a power cut included. Any other row survives the program's
// crash at once and a power cut from the next "in invio" on: lost to a
// power cut before that, its letter reads "in invio" again, which a later
// run reports "da verificare" and never sends twice. Several processes may
// share the file; each call waits a while for another's write to end.
//
// Safe to use from several threads at once. "In invio" rows that arrive
// while another is being synced are written and synced together after it:
// one disk sync for the lot, each call still returning only once its own
// row is on the disk.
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

    enum class Claim
    {
        Claimed, // the row "in invio" is on the disk: the letter may be handed over
        Held, // the letter is sent, in invio or in doubt already: `held` has its row
        Failed, // the journal could not be written: `error` says why
    };
    // Reads the letter's state and writes `entry` ("in invio") in one
    // transaction, unless the letter is already sent, or in invio or in
    // doubt in this run (those are claimed again with `uncertainToo`): of
    // two runs that claim one letter, one only gets it.
    Claim claim(const QString &runKey, const DeliveryEntry &entry, bool uncertainToo, DeliveryEntry *held,
        QString *error);

    // Remembers what the mailing of `runKey` is, for sentElsewhere. Once a
    // run; false with an Italian line in `error` when it cannot be written.
    bool registerMailing(const QString &runKey, const Mailing &mailing, const QDateTime &now, QString *error);

    // The letters sent since `since` in any other mailing of a prototype of
    // the same file name or the same content, or in a run journaled before
    // mailings were kept (whose prototype is unknown): the latest row of
    // each, by letter key.
    QHash<QString, DeliveryEntry> sentElsewhere(
        const QString &runKey, const Mailing &mailing, const QDateTime &since) const;

    // Every letter of a run, in the order first recorded.
    QList<DeliveryEntry> entries(const QString &runKey) const;

    // Receipts read back (see ReceiptCheck). A letter sent, with the key of
    // its run.
    struct SentLetter
    {
        QString runKey;
        DeliveryEntry entry;
    };
    // Every letter with a Message-ID (sent, or in doubt) since `since`, by
    // Message-ID; an invalid `since`: all of them.
    QHash<QString, SentLetter> sentLetters(const QDateTime &since = {}) const;
    // What the receipts said so far of each address of the message.
    QList<AddressDelivery> deliveries(const QString &messageId) const;
    bool hasReceipt(const QString &sha256) const;
    // How far `folder` was read; zeros when never.
    ReceiptFolderMark receiptFolder(const QString &folder) const;
    // In one transaction: the receipts kept, the states they set, and how
    // far `folder` was read. False with an Italian line in `error`;
    // nothing is written then.
    bool recordReceipts(const QString &folder, const ReceiptFolderMark &mark,
        const QList<KeptReceipt> &receipts, const QList<AddressDelivery> &states, QString *error);
    // Letters put on paper because they were not delivered, so never twice;
    // `paper` is what was printed for it ("lettera", "etichetta", "busta"),
    // each once.
    bool recordPrinted(const QString &runKey, const QString &letterKey, const QString &messageId,
        const QString &paper, const QDateTime &time, QString *error);
    bool wasPrinted(const QString &runKey, const QString &letterKey, const QString &messageId,
        const QString &paper) const;

private:
    struct Row
    {
        QString runKey;
        DeliveryEntry entry;
        bool claim = false; // written only when the letter is not held already
        bool claimUncertain = false; // a letter in doubt is not held
    };
    // Rows synced together: the tickets from `first` up to, not including, `end`.
    struct Batch
    {
        quint64 first = 0;
        quint64 end = 0;
        QString failure; // empty: written
    };
    // What a synced row came to: empty failure, and `held` when its claim found the letter held.
    struct Written
    {
        QString failure;
        std::optional<DeliveryEntry> held;
    };

    explicit DeliveryJournal(sqlite3 *db);
    // Each empty on success, else SQLite's message. write() under m_dbMutex.
    Written recordSynced(const Row &row);
    // `held` gets, for each claim found held, its ticket's offset in `rows` and the row found.
    QString write(const std::vector<Row> &rows, bool sync, QHash<std::size_t, DeliveryEntry> *held = nullptr);

    mutable std::mutex m_dbMutex; // the connection, one call at a time
    sqlite3 *m_db;
    bool m_syncing = true;

    // "In invio" rows waiting for their sync, and the batches done.
    std::mutex m_queueMutex;
    std::condition_variable m_synced;
    std::vector<Row> m_waiting;
    quint64 m_nextTicket = 0;
    quint64 m_syncedEnd = 0; // every ticket before it has its outcome
    bool m_syncInHand = false;
    std::vector<Batch> m_failedBatches;
    QHash<quint64, DeliveryEntry> m_heldClaims; // by ticket, until its caller takes it
};
