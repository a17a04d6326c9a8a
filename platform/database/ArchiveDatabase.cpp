#include "platform/database/ArchiveDatabase.h"

#include "platform/database/SnapshotCache.h"
#include "platform/database/SqlExtensions.h"
#include "platform/database/SqliteConnection.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <cmath>
#include <sqlite3.h>

ArchiveDatabase::ArchiveDatabase(QString archivePath, QStringList tables, QString snapshotPath)
    : m_archivePath(std::move(archivePath))
    , m_tables(std::move(tables))
    , m_snapshotPath(std::move(snapshotPath))
{
}

QStringList ArchiveDatabase::defaultTables()
{
    return { QStringLiteral("clienti"), QStringLiteral("auto") };
}

ArchiveDatabase ArchiveDatabase::open(const QString &path)
{
    return open(path, defaultTables());
}

ArchiveDatabase ArchiveDatabase::open(const QString &path, const QStringList &tables)
{
    return ArchiveDatabase(path, tables, SnapshotCache::snapshotFor(path, tables));
}

namespace {

std::shared_ptr<const SqliteConnection> holdConnection(const QString &snapshotPath)
{
    auto connection = std::make_shared<const SqliteConnection>(snapshotPath);
    // SQLite reads the file lazily: read its schema and stamp now, while the
    // snapshot is known to be whole.
    connection->query(QStringLiteral("SELECT COUNT(*) FROM plicora_snapshot"));
    return connection;
}

} // namespace

ArchiveDatabase ArchiveDatabase::held() const
{
    if (m_held)
        return *this;
    ArchiveDatabase copy = *this;
    try {
        copy.m_held = holdConnection(m_snapshotPath);
    } catch (const DatabaseError &) {
        // Emptied or damaged since it was found: read the archive again, once.
        SnapshotCache::discard(m_snapshotPath);
        copy.m_snapshotPath = SnapshotCache::snapshotFor(m_archivePath, m_tables);
        copy.m_held = holdConnection(copy.m_snapshotPath);
    }
    return copy;
}

Snapshot ArchiveDatabase::openSnapshot(const QString &sql, const QVariantList &parameters) const
{
    if (m_held) {
        // Never read afresh: a held snapshot stands for one state of the
        // archive, and a failure on it is the caller's to report.
        try {
            return m_held->query(sql, parameters);
        } catch (const DamagedSnapshotError &) {
            SnapshotCache::discard(m_snapshotPath);
            throw;
        }
    }
    try {
        const SqliteConnection connection(m_snapshotPath);
        return connection.query(sql, parameters);
    } catch (const DamagedSnapshotError &) {
        SnapshotCache::discard(m_snapshotPath);
    } catch (const DatabaseError &) {
        // An emptied snapshot opens as a database without tables.
        if (SnapshotCache::isIntact(m_snapshotPath))
            throw;
        SnapshotCache::discard(m_snapshotPath);
    }
    const QString rebuilt = SnapshotCache::snapshotFor(m_archivePath, m_tables);
    try {
        const SqliteConnection connection(rebuilt);
        return connection.query(sql, parameters);
    } catch (const DamagedSnapshotError &) {
        SnapshotCache::discard(rebuilt);
        throw;
    }
}

QSqlDatabase ArchiveDatabase::qtConnection(const QString &connectionName) const
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.close();
    db.setDatabaseName(QString::fromUtf8(SqliteConnection::readOnlyUri(m_snapshotPath)));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open())
        throw DatabaseError(QStringLiteral("Impossibile aprire la copia di lavoro dell'archivio '%1': %2.")
                                .arg(m_archivePath, db.lastError().text()));

    const QVariant handle = db.driver()->handle();
    sqlite3 *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3 *const *>(handle.constData())
        : nullptr;
    // The list scans the whole table at every refresh on a fresh connection:
    // mapping the file spares a system call per page.
    if (!connection || !registerSqlExtensions(connection)
        || sqlite3_exec(connection, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        db.close();
        throw DatabaseError(
            QStringLiteral("Impossibile preparare la connessione all'archivio '%1'.").arg(m_archivePath));
    }
    return db;
}

QVariant ArchiveDatabase::numberParameter(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 whole = trimmed.toLongLong(&ok, 10);
    if (ok)
        return whole;
    // Plain decimal notation only: no "inf", "nan" or hexadecimal.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (decimal.match(trimmed).hasMatch()) {
        const double number = trimmed.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    throw ParameterError(
        QStringLiteral("Tipo di dati non corrispondente nell'espressione criterio: '%1' non è un numero.")
            .arg(text));
}
