#pragma once

#include "platform/database/Snapshot.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// A read-only sqlite3 connection on a finished snapshot file, with the SQL
// extras registered. The file is opened immutable: no lock, no journal.
class SqliteConnection
{
public:
    // Throws DatabaseError.
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs one statement with its parameters and copies out every row.
    // Statements are prepared once per connection and kept: a run asks the
    // same few questions for every letter. Safe to call from several
    // threads; the calls take turns.
    Snapshot query(const QString &sql, const QVariantList &parameters = {}) const;

    // The file's content is unusable (not SQLite, damaged).
    static bool isDamageCode(int sqliteCode);

    // The URI that opens `path` read-only and immutable.
    static QByteArray readOnlyUri(const QString &path);

private:
    [[noreturn]] void fail(int code) const;
    // The statement for `sql`, prepared now or kept from an earlier query.
    sqlite3_stmt *statement(const QString &sql) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    mutable std::mutex m_mutex;
    mutable QHash<QString, sqlite3_stmt *> m_statements;
};

// Thrown for a snapshot file SQLite finds damaged, so its owner can drop it.
class DamagedSnapshotError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
