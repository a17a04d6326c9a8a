#pragma once

#include "platform/database/DatabaseError.h"
#include "platform/database/Snapshot.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class SqliteConnection;

// The client archive, opened shared and read-only. An Access file (.mdb,
// .accdb) or an SQLite file, told apart by its first bytes. Access files are
// read by a child process into a cached SQLite snapshot, so a damaged file can
// never hang or crash the caller; queries then run on that snapshot.
// SQLite archives are copied the same way, so the archive file itself is
// never written, locked or left open.
//
// The SQL dialect is SQLite's, over the archive's own table and column names
// (tables `clienti` and `auto`). The extras of SqlExtensions.h are registered
// on every connection:
//   plicora_prefix(text, prefix)  true when text begins with prefix as a name
//                                 search matches (see NamePrefix)
//   COLLATE PLICORA               case-insensitive, accented letters with
//                                 their base letters (as Access sorts)
//   COLLATE PLICORA_NOCASE        for comparing text columns: letter case
//                                 ignored, as Access compares
// Every failure throws DatabaseError with an Italian description.
class ArchiveDatabase
{
public:
    // The tables a snapshot holds unless told otherwise.
    static QStringList defaultTables();

    // Opens the archive at `path`; throws when it is missing, not an archive
    // or damaged. The second form reads other tables (tests read genuine
    // Access files this way); a table the archive lacks is simply absent.
    static ArchiveDatabase open(const QString &path);
    static ArchiveDatabase open(const QString &path, const QStringList &tables);

    // The same snapshot, opened now and kept open while this copy (or a copy
    // of it) lives: every query reads that one state of the archive, however
    // the archive or the cache changes meanwhile. Throws DatabaseError.
    ArchiveDatabase held() const;

    // Runs one query with its parameter values, never spliced into the SQL.
    // A snapshot found damaged is read again from the archive, once (never
    // a held one: its failure is the caller's).
    Snapshot openSnapshot(const QString &sql, const QVariantList &parameters = {}) const;

    // A Qt connection on the same data, for models that fetch lazily
    // (the client search grid). The connection name must be unique per user;
    // an existing connection of that name is closed and reused.
    QSqlDatabase qtConnection(const QString &connectionName) const;

    // The number an equipment number holds, as Access would take it for a
    // numeric comparison (client identifiers bind as ClientId says);
    // throws DatabaseError when the text is not a number (as ParameterError:
    // nothing was read).
    static QVariant numberParameter(const QString &text);

    const QString &archivePath() const { return m_archivePath; }
    const QString &snapshotPath() const { return m_snapshotPath; }

private:
    ArchiveDatabase(QString archivePath, QStringList tables, QString snapshotPath);

    QString m_archivePath;
    QStringList m_tables;
    QString m_snapshotPath;
    std::shared_ptr<const SqliteConnection> m_held;
};
