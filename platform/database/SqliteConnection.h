#pragma once

#include "platform/database/Snapshot.h"

#include <QString>
#include <QVariantList>

struct sqlite3;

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
    Snapshot query(const QString &sql, const QVariantList &parameters = {}) const;

    // The file's content is unusable (not SQLite, damaged).
    static bool isDamageCode(int sqliteCode);

    // The URI that opens `path` read-only and immutable.
    static QByteArray readOnlyUri(const QString &path);

private:
    [[noreturn]] void fail(int code) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
};

// Thrown for a snapshot file SQLite finds damaged, so its owner can drop it.
class DamagedSnapshotError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
