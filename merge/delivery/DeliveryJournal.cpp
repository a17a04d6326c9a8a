/*
 * Keeps the delivery journal in one SQLite file: what became of each letter of each run, the
 * mailings, the receipts read back and the printed papers. A letter's row is written before its
 * handover, by claim() or by record() with "in invio", and overwritten with the outcome
 * afterwards. The rows before a handover pass through recordSynced(), which gathers those of
 * concurrent callers into one synced commit; outcomes go straight to write(). The methods share
 * one connection, used under m_dbMutex once it is open, while m_queueMutex guards the rows and
 * tickets waiting for a sync.
 */
#include "merge/delivery/DeliveryJournal.h"

#include "platform/core/AppPaths.h"

#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace {

// How long SQLite itself keeps trying when another connection has the file locked, before a call
// fails with a busy error.
constexpr int busyWaitMs = 10000;

// The key (run, letter) gives a letter one row per run, so a new state replaces the old one and no
// history of states is kept. Times are stored as ISO text. The IF NOT EXISTS clauses let open()
// run this script on an existing journal without touching its rows.
const char *const schema = R"(
CREATE TABLE IF NOT EXISTS letters (
    run TEXT NOT NULL,
    letter TEXT NOT NULL,
    client TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT NOT NULL,
    message_id TEXT NOT NULL,
    state TEXT NOT NULL,
    reply TEXT NOT NULL,
    time TEXT NOT NULL,
    sent_copy TEXT NOT NULL,
    PRIMARY KEY (run, letter)
);
CREATE TABLE IF NOT EXISTS mailings (
    run TEXT PRIMARY KEY,
    channel TEXT NOT NULL,
    prototype_name TEXT NOT NULL,
    prototype_digest TEXT NOT NULL,
    started TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS letters_by_letter ON letters (letter, state))";

// Receipts read back, added to journals written before them: tables of
// their own, so an older journal only gains them.
const char *const receiptsSchema = R"(
CREATE TABLE IF NOT EXISTS receipts (
    sha256 TEXT PRIMARY KEY,
    message_id TEXT NOT NULL,
    address TEXT NOT NULL,
    type TEXT NOT NULL,
    date TEXT NOT NULL,
    provider_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    folder TEXT NOT NULL,
    uid INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS deliveries (
    message_id TEXT NOT NULL,
    address TEXT NOT NULL,
    state TEXT NOT NULL,
    date TEXT NOT NULL,
    provider_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    receipt TEXT NOT NULL,
    accepted TEXT NOT NULL,
    PRIMARY KEY (message_id, address)
);
CREATE TABLE IF NOT EXISTS receipt_folders (
    folder TEXT PRIMARY KEY,
    uid_validity INTEGER NOT NULL,
    last_uid INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS printed (
    run TEXT NOT NULL,
    letter TEXT NOT NULL,
    message_id TEXT NOT NULL,
    paper TEXT NOT NULL,
    time TEXT NOT NULL,
    PRIMARY KEY (run, letter, message_id, paper)
);
CREATE INDEX IF NOT EXISTS letters_by_message ON letters (message_id);
PRAGMA user_version = 2)";

// Ties a prepared statement to a scope, so that early returns finalize it too.
struct Statement
{
    // When the SQL cannot be prepared the handle is null; stepping it then gives something other
    // than SQLITE_DONE, which the writing methods report as a failure.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    void bind(int index, const QString &text)
    {
        // The UTF-8 bytes die when this method returns, before the statement is stepped, so
        // SQLITE_TRANSIENT has SQLite take its own copy. Parameters count from 1, whereas column()
        // counts from 0.
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(handle, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    QString column(int index) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(handle, index)),
            sqlite3_column_bytes(handle, index));
    }
    sqlite3_stmt *handle = nullptr;
};

// The order matters: entryOf() reads these by position. The queries that spell the list out with
// the "l." prefix must keep the same order, and may add columns just after the ninth.
const char *const columns = "letter, client, name, address, message_id, state, reply, time, sent_copy";

// States in which a letter of a run is not handed over again by another claim.
bool isHeld(const QString &state, bool claimUncertain)
{
    // A sent letter stays held whatever the caller asks; claimUncertain opens just the two states
    // in which the letter may or may not have gone. A row found "non inviato" or "rifiutato"
    // passes both tests as not held, so the claim overwrites it.
    if (state == DeliveryState::sent)
        return true;
    return !claimUncertain && (state == DeliveryState::sending || state == DeliveryState::uncertain);
}

// Expects the nine columns of `columns` first, at 0 to 8. The receipt fields and `earlier` keep
// their defaults, since the letters table does not hold them.
DeliveryEntry entryOf(const Statement &row)
{
    DeliveryEntry entry;
    entry.letterKey = row.column(0);
    entry.clientId = row.column(1);
    entry.clientName = row.column(2);
    entry.address = row.column(3);
    entry.messageId = row.column(4);
    entry.state = row.column(5);
    entry.reply = row.column(6);
    entry.time = QDateTime::fromString(row.column(7), Qt::ISODateWithMs);
    entry.sentCopy = row.column(8);
    return entry;
}

} // namespace

DeliveryJournal::DeliveryJournal(sqlite3 *db)
    : m_db(db)
{
}

// sqlite3_close refuses to close while a statement is unfinalized; that holds here because each
// Statement is local to one call. No other thread may still be inside a method at this point.
DeliveryJournal::~DeliveryJournal()
{
    sqlite3_close(m_db);
}

QString DeliveryJournal::defaultPath()
{
    return AppPaths::inDataFolder(QStringLiteral("Invii.sqlite"));
}

// Returns null on failure, with the reason in `error` if given. On success the connection passes
// to the returned journal, which closes it.
std::unique_ptr<DeliveryJournal> DeliveryJournal::open(const QString &path, QString *error)
{
    sqlite3 *db = nullptr;
    // NOFOLLOW makes SQLite refuse a path that contains a symbolic link, and CREATE starts an
    // empty journal when there is none.
    const int opened = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (opened == SQLITE_OK) {
        // Set before the first statement, because switching to WAL and creating tables already
        // need locks that another process may hold.
        sqlite3_busy_timeout(db, busyWaitMs);
        // Defensive mode turns off SQL features that could damage the database file itself, such
        // as direct writes to its internal tables.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // FULL: a commit is on the disk before the call returns. In an
        // appended log (WAL) that is one sync, not the several of a rollback
        // journal; where WAL cannot be had the journal stays as it was.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        // Each script stops at its first error, so user_version, last in the second one, is set
        // only once all the tables and indexes are there.
        if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_exec(db, receiptsSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            return std::unique_ptr<DeliveryJournal>(new DeliveryJournal(db));
    }
    // The message must be read before the close below frees the connection. SQLite usually hands
    // back a connection even when opening fails, and leaves it null when it had no memory for one;
    // closing null does nothing.
    if (error)
        *error = QStringLiteral("Impossibile aprire il registro degli invii %1: %2")
                     .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : "memoria esaurita"));
    sqlite3_close(db);
    return nullptr;
}

// Gives the letter's last recorded state in this run; nullopt when no row is found.
std::optional<DeliveryEntry> DeliveryJournal::find(const QString &runKey, const QString &letterKey) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement row(m_db, QByteArray("SELECT ") + columns + " FROM letters WHERE run = ?1 AND letter = ?2");
    row.bind(1, runKey);
    row.bind(2, letterKey);
    if (sqlite3_step(row.handle) != SQLITE_ROW)
        return std::nullopt;
    return entryOf(row);
}

// Overwrites the letter's row without looking at what it held; claim() is the one that checks
// first.
bool DeliveryJournal::record(const QString &runKey, const DeliveryEntry &entry, QString *error)
{
    // One disk sync a letter rather than two: only the row before the
    // handover must outlast a power cut (see the header).
    QString failure;
    if (entry.state == DeliveryState::sending) {
        // Returns once the row is on the disk, perhaps in a commit shared with other threads'
        // letters.
        failure = recordSynced({ runKey, entry, false, false }).failure;
    } else {
        // A single row that is no claim commits by itself, without waiting for the disk. If a
        // power cut loses it, the synced "in invio" row is what remains, so the letter still shows
        // as one that may have gone.
        const std::lock_guard lock(m_dbMutex);
        failure = write({ { runKey, entry } }, false);
    }
    if (failure.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("Impossibile scrivere nel registro degli invii: %1").arg(failure);
    return false;
}

// Checks and takes the letter in one transaction, so of two processes claiming it at once the
// second sees the first one's row. `held` is filled only for Claim::Held, `error` only for
// Claim::Failed; both may be null.
DeliveryJournal::Claim DeliveryJournal::claim(
    const QString &runKey, const DeliveryEntry &entry, bool uncertainToo, DeliveryEntry *held, QString *error)
{
    const Written written = recordSynced({ runKey, entry, true, uncertainToo });
    if (!written.failure.isEmpty()) {
        if (error)
            *error = QStringLiteral("Impossibile scrivere nel registro degli invii: %1").arg(written.failure);
        return Claim::Failed;
    }
    if (written.held) {
        if (held)
            *held = *written.held;
        return Claim::Held;
    }
    return Claim::Claimed;
}

// A run started again conflicts on its key: the first row stays with its original start time, and
// the step still ends in SQLITE_DONE, so the call succeeds.
bool DeliveryJournal::registerMailing(
    const QString &runKey, const Mailing &mailing, const QDateTime &now, QString *error)
{
    const std::lock_guard lock(m_dbMutex);
    Statement insert(m_db,
        "INSERT INTO mailings (run, channel, prototype_name, prototype_digest, started) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (run) DO NOTHING");
    insert.bind(1, runKey);
    insert.bind(2, mailing.channel);
    insert.bind(3, mailing.prototypeName);
    insert.bind(4, mailing.prototypeDigest);
    insert.bind(5, now.toString(Qt::ISODateWithMs));
    if (sqlite3_step(insert.handle) == SQLITE_DONE)
        return true;
    if (error)
        *error = QStringLiteral("Impossibile scrivere nel registro degli invii: %1")
                     .arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return false;
}

// Finds letters sent in other runs since `since`, where the mailing has the same prototype name or
// the same digest. Either match is enough, so a renamed prototype with unchanged content still
// counts, as does an edited one that kept its name.
QHash<QString, DeliveryEntry> DeliveryJournal::sentElsewhere(
    const QString &runKey, const Mailing &mailing, const QDateTime &since) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement rows(m_db,
        "SELECT l.letter, l.client, l.name, l.address, l.message_id, l.state, l.reply, l.time, l.sent_copy "
        "FROM letters l LEFT JOIN mailings m ON m.run = l.run "
        "WHERE l.run <> ?1 AND l.state = ?2 AND l.time >= ?3 "
        "AND (m.prototype_name = ?4 OR (m.prototype_digest <> '' AND m.prototype_digest = ?5) "
        // A run journaled before mailings were kept may have been of any
        // prototype: its letters count, so an upgrade sends nothing twice.
        "OR m.run IS NULL) "
        "ORDER BY l.time");
    rows.bind(1, runKey);
    rows.bind(2, DeliveryState::sent);
    // Times are compared as text. ISO form puts the largest unit first, so text order is time
    // order as long as both sides are written in the same time zone form.
    rows.bind(3, since.toString(Qt::ISODateWithMs));
    rows.bind(4, mailing.prototypeName);
    rows.bind(5, mailing.prototypeDigest);
    QHash<QString, DeliveryEntry> latest;
    while (sqlite3_step(rows.handle) == SQLITE_ROW) {
        const DeliveryEntry entry = entryOf(rows);
        // Rows come oldest first and insert() replaces, so the latest sending wins: a letter sent
        // at 10:00 in one run and at 12:00 in another is returned with the 12:00 entry.
        latest.insert(entry.letterKey, entry);
    }
    return latest;
}

// Groups commits: the first caller to find no sync under way writes for everybody waiting, and the
// others sleep until their ticket is settled. Say ticket 4 is being written while 5, 6 and 7
// arrive: when 4 is done, one of those three writes all of them with a single sync.
DeliveryJournal::Written DeliveryJournal::recordSynced(const Row &row)
{
    std::unique_lock queue(m_queueMutex);
    // Ticket and row are taken under the same lock, so the rows in m_waiting stand in ticket order
    // without gaps.
    const quint64 ticket = m_nextTicket++;
    m_waiting.push_back(row);
    while (m_syncedEnd <= ticket) {
        if (m_syncInHand) {
            // Waiting releases the queue lock. On waking, the loop checks again: the finished
            // batch may have been an earlier one, and then this caller either waits on or writes
            // the next batch itself.
            m_synced.wait(queue);
            continue;
        }
        // Nobody syncing: this call writes and syncs every row waiting,
        // its own among them, while new ones gather for the next sync.
        m_syncInHand = true;
        // The range [first, end) matches the rows taken on the next line exactly, because both
        // happen before the queue is unlocked. Row i of the batch therefore has ticket first + i.
        Batch batch { m_syncedEnd, m_nextTicket, {} };
        const std::vector<Row> rows = std::exchange(m_waiting, {});
        // The queue is free during the slow disk write, so other callers can line up meanwhile;
        // m_syncInHand keeps them from starting a second batch.
        queue.unlock();
        QHash<std::size_t, DeliveryEntry> held;
        {
            const std::lock_guard db(m_dbMutex);
            batch.failure = write(rows, true, &held);
        }
        queue.lock();
        // A failure belongs to the whole batch, so it is listed by ticket range for each of its
        // callers to find on waking.
        if (!batch.failure.isEmpty())
            m_failedBatches.push_back(batch);
        // write() reports held claims by row index; adding the batch's first ticket makes them
        // findable by their callers. In a batch starting at ticket 5, index 1 is ticket 6.
        for (auto found = held.cbegin(); found != held.cend(); ++found)
            m_heldClaims.insert(batch.first + found.key(), found.value());
        // Moves on after a failed batch too: tickets below m_syncedEnd are settled, not
        // necessarily written. Without that, the callers of a failed batch would wait for ever.
        m_syncedEnd = batch.end;
        m_syncInHand = false;
        m_synced.notify_all();
    }
    // Failures are looked up before held claims, because a rolled-back batch may have found held
    // rows before it failed.
    for (const Batch &failed : m_failedBatches) {
        if (ticket >= failed.first && ticket < failed.end)
            return { failed.failure, std::nullopt };
    }
    if (const auto found = m_heldClaims.constFind(ticket); found != m_heldClaims.constEnd()) {
        // The entry is copied out before the erase, which ends the iterator. A ticket belongs to
        // one caller, so nobody else will ask for it.
        Written written { {}, *found };
        m_heldClaims.erase(found);
        return written;
    }
    return {};
}

// Needs m_dbMutex held by the caller. Writes all the rows or none, and returns the failure text,
// empty on success. Claims that meet a held row are left unwritten and put in `held` under their
// index; that is not a failure.
QString DeliveryJournal::write(
    const std::vector<Row> &rows, bool sync, QHash<std::size_t, DeliveryEntry> *held)
{
    if (sync != m_syncing
        && sqlite3_exec(m_db, sync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
               nullptr, nullptr)
            == SQLITE_OK)
        m_syncing = sync;
    // A claim reads and writes in one transaction, which no other process
    // can enter between the two.
    const bool several = rows.size() > 1
        || std::any_of(rows.cbegin(), rows.cend(), [](const Row &row) { return row.claim; });
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout. A plain BEGIN would
    // take it at the first write, after a claim had already read.
    if (several && sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    Statement upsert(m_db,
        "INSERT INTO letters (run, letter, client, name, address, message_id, state, reply, time, sent_copy) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
        "ON CONFLICT (run, letter) DO UPDATE SET client = excluded.client, name = excluded.name, "
        "address = excluded.address, message_id = excluded.message_id, state = excluded.state, "
        "reply = excluded.reply, time = excluded.time, sent_copy = excluded.sent_copy");
    // Runs on the same connection, so it also sees rows written earlier in this batch. If two
    // claims for one letter share a batch and the first writes "in invio", the second finds it and
    // is held, unless it claims uncertain letters too.
    Statement current(
        m_db, (QByteArray("SELECT ") + columns + " FROM letters WHERE run = ?1 AND letter = ?2").constData());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const DeliveryEntry &entry = row.entry;
        if (row.claim) {
            // A statement that has been stepped must be reset before new values can be bound to
            // it; the same goes for the upsert below.
            sqlite3_reset(current.handle);
            current.bind(1, row.runKey);
            current.bind(2, entry.letterKey);
            if (sqlite3_step(current.handle) == SQLITE_ROW) {
                const DeliveryEntry found = entryOf(current);
                if (isHeld(found.state, row.claimUncertain)) {
                    if (held)
                        held->insert(i, found);
                    // Skips just this row; the rest of the batch is still written and committed.
                    continue;
                }
            }
        }
        sqlite3_reset(upsert.handle);
        upsert.bind(1, row.runKey);
        upsert.bind(2, entry.letterKey);
        upsert.bind(3, entry.clientId);
        upsert.bind(4, entry.clientName);
        upsert.bind(5, entry.address);
        upsert.bind(6, entry.messageId);
        upsert.bind(7, entry.state);
        upsert.bind(8, entry.reply);
        upsert.bind(9, entry.time.toString(Qt::ISODateWithMs));
        upsert.bind(10, entry.sentCopy);
        if (sqlite3_step(upsert.handle) != SQLITE_DONE) {
            // The message is copied first, because ROLLBACK would replace it with its own result.
            const QString failure = QString::fromUtf8(sqlite3_errmsg(m_db));
            if (several)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failure;
        }
    }
    if (several && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString failure = QString::fromUtf8(sqlite3_errmsg(m_db));
        // A COMMIT that fails, for instance on a busy file, can leave the transaction open, and
        // the next BEGIN on this connection would then fail.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }
    return {};
}

// Updating a row keeps its rowid, so letters come in the order they were first recorded, not in
// that of their last change.
QList<DeliveryEntry> DeliveryJournal::entries(const QString &runKey) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement rows(m_db, QByteArray("SELECT ") + columns + " FROM letters WHERE run = ?1 ORDER BY rowid");
    rows.bind(1, runKey);
    QList<DeliveryEntry> result;
    while (sqlite3_step(rows.handle) == SQLITE_ROW)
        result.append(entryOf(rows));
    return result;
}

// Lists the letters that went or may have gone, by message id, each with the key of its run. If
// several rows share a message id, the one recorded last stays.
QHash<QString, DeliveryJournal::SentLetter> DeliveryJournal::sentLetters(const QDateTime &since) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement rows(m_db,
        "SELECT l.letter, l.client, l.name, l.address, l.message_id, l.state, l.reply, l.time, l.sent_copy, "
        "l.run "
        "FROM letters l WHERE l.message_id <> '' AND l.state IN (?1, ?2) AND l.time >= ?3 ORDER BY l.rowid");
    rows.bind(1, DeliveryState::sent);
    rows.bind(2, DeliveryState::uncertain);
    // An invalid `since` is bound as empty text, which sorts before any other text, so it sets no
    // lower limit.
    rows.bind(3, since.isValid() ? since.toString(Qt::ISODateWithMs) : QString());
    QHash<QString, SentLetter> sent;
    while (sqlite3_step(rows.handle) == SQLITE_ROW) {
        const DeliveryEntry entry = entryOf(rows);
        // Column 9 is the run, added after the nine that entryOf() reads.
        sent.insert(entry.messageId, { rows.column(9), entry });
    }
    return sent;
}

QList<AddressDelivery> DeliveryJournal::deliveries(const QString &messageId) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement rows(m_db,
        "SELECT message_id, address, state, date, provider_id, reason, receipt, accepted FROM deliveries "
        "WHERE message_id = ?1 ORDER BY rowid");
    rows.bind(1, messageId);
    QList<AddressDelivery> found;
    // The values fill AddressDelivery by position, in the order of the SELECT. A date stored as
    // empty text comes back as an invalid QDateTime, which is also how an invalid one is written.
    while (sqlite3_step(rows.handle) == SQLITE_ROW)
        found.append({ rows.column(0), rows.column(1), rows.column(2),
            QDateTime::fromString(rows.column(3), Qt::ISODateWithMs), rows.column(4), rows.column(5),
            rows.column(6), QDateTime::fromString(rows.column(7), Qt::ISODateWithMs) });
    return found;
}

bool DeliveryJournal::hasReceipt(const QString &sha256) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement row(m_db, "SELECT 1 FROM receipts WHERE sha256 = ?1");
    row.bind(1, sha256);
    return sqlite3_step(row.handle) == SQLITE_ROW;
}

// A folder without a row gives a default mark.
ReceiptFolderMark DeliveryJournal::receiptFolder(const QString &folder) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement row(m_db, "SELECT uid_validity, last_uid FROM receipt_folders WHERE folder = ?1");
    row.bind(1, folder);
    if (sqlite3_step(row.handle) != SQLITE_ROW)
        return {};
    // Read as 64 bits and then narrowed: an unsigned 32-bit value can reach 4294967295, which a
    // signed 32-bit read could not hold.
    return { quint32(sqlite3_column_int64(row.handle, 0)), quint32(sqlite3_column_int64(row.handle, 1)) };
}

// Receipts, delivery states and the folder's mark go in one transaction. Were the mark saved
// alone, the folder would count as read up to last_uid although its receipts had been lost.
bool DeliveryJournal::recordReceipts(const QString &folder, const ReceiptFolderMark &mark,
    const QList<KeptReceipt> &receipts, const QList<AddressDelivery> &states, QString *error)
{
    const std::lock_guard lock(m_dbMutex);
    // Reads the error before ROLLBACK overwrites it. When BEGIN itself failed there is no
    // transaction to undo, and the ROLLBACK merely returns an error that is not looked at.
    const auto failed = [this, error]() {
        if (error)
            *error = QStringLiteral("Impossibile scrivere nel registro degli invii: %1")
                         .arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    {
        // A receipt is identified by its SHA-256, so reading the same one again, even from another
        // folder, keeps the first row and is no failure. The enclosing block finalizes the three
        // statements before the COMMIT.
        Statement receipt(m_db,
            "INSERT INTO receipts (sha256, message_id, address, type, date, provider_id, reason, folder, "
            "uid) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (sha256) DO NOTHING");
        for (const KeptReceipt &kept : receipts) {
            sqlite3_reset(receipt.handle);
            receipt.bind(1, kept.sha256);
            receipt.bind(2, kept.messageId);
            receipt.bind(3, kept.address);
            receipt.bind(4, kept.type);
            receipt.bind(5, kept.date.toString(Qt::ISODateWithMs));
            receipt.bind(6, kept.providerId);
            receipt.bind(7, kept.reason);
            receipt.bind(8, folder);
            sqlite3_bind_int64(receipt.handle, 9, kept.uid);
            if (sqlite3_step(receipt.handle) != SQLITE_DONE)
                return failed();
        }
        // The row for a message and address is replaced as a whole, `accepted` included, so the
        // caller must pass the complete state and not just what changed.
        Statement state(m_db,
            "INSERT INTO deliveries (message_id, address, state, date, provider_id, reason, receipt, "
            "accepted) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (message_id, address) DO UPDATE SET "
            "state = excluded.state, date = excluded.date, provider_id = excluded.provider_id, "
            "reason = excluded.reason, receipt = excluded.receipt, accepted = excluded.accepted");
        for (const AddressDelivery &delivery : states) {
            sqlite3_reset(state.handle);
            state.bind(1, delivery.messageId);
            state.bind(2, delivery.address);
            state.bind(3, delivery.state);
            state.bind(4, delivery.date.toString(Qt::ISODateWithMs));
            state.bind(5, delivery.providerId);
            state.bind(6, delivery.reason);
            state.bind(7, delivery.receipt);
            state.bind(8, delivery.accepted.toString(Qt::ISODateWithMs));
            if (sqlite3_step(state.handle) != SQLITE_DONE)
                return failed();
        }
        // Written even when both lists are empty, so a folder with nothing new still has its mark
        // moved on.
        Statement folderMark(m_db,
            "INSERT INTO receipt_folders (folder, uid_validity, last_uid) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (folder) DO UPDATE SET uid_validity = excluded.uid_validity, last_uid = "
            "excluded.last_uid");
        folderMark.bind(1, folder);
        sqlite3_bind_int64(folderMark.handle, 2, mark.uidValidity);
        sqlite3_bind_int64(folderMark.handle, 3, mark.lastUid);
        if (sqlite3_step(folderMark.handle) != SQLITE_DONE)
            return failed();
    }
    // Nothing above is kept until this succeeds; on failure the old mark stays along with the old
    // receipts and states.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    return true;
}

// Printing the same paper again keeps the time of the first printing and still returns true.
bool DeliveryJournal::recordPrinted(const QString &runKey, const QString &letterKey, const QString &messageId,
    const QString &paper, const QDateTime &time, QString *error)
{
    const std::lock_guard lock(m_dbMutex);
    Statement insert(m_db,
        "INSERT INTO printed (run, letter, message_id, paper, time) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (run, letter, message_id, paper) DO NOTHING");
    insert.bind(1, runKey);
    insert.bind(2, letterKey);
    insert.bind(3, messageId);
    insert.bind(4, paper);
    insert.bind(5, time.toString(Qt::ISODateWithMs));
    if (sqlite3_step(insert.handle) == SQLITE_DONE)
        return true;
    if (error)
        *error = QStringLiteral("Impossibile scrivere nel registro degli invii: %1")
                     .arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return false;
}

// All four values must match: the same letter under another message id, or on another paper,
// counts as not printed yet.
bool DeliveryJournal::wasPrinted(
    const QString &runKey, const QString &letterKey, const QString &messageId, const QString &paper) const
{
    const std::lock_guard lock(m_dbMutex);
    Statement row(
        m_db, "SELECT 1 FROM printed WHERE run = ?1 AND letter = ?2 AND message_id = ?3 AND paper = ?4");
    row.bind(1, runKey);
    row.bind(2, letterKey);
    row.bind(3, messageId);
    row.bind(4, paper);
    return sqlite3_step(row.handle) == SQLITE_ROW;
}
