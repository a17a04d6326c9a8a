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

ArchiveDatabase::ArchiveDatabase(QString archivePath, QString snapshotPath)
    : m_archivePath(std::move(archivePath))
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
    return ArchiveDatabase(path, SnapshotCache::snapshotFor(path, tables));
}

ArchiveDatabase ArchiveDatabase::held() const
{
    ArchiveDatabase copy = *this;
    if (!copy.m_held) {
        try {
            copy.m_held = std::make_shared<const SqliteConnection>(m_snapshotPath);
            // SQLite reads the file lazily: read the schema now, while the
            // snapshot is known to be there.
            copy.m_held->query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        } catch (const DamagedSnapshotError &) {
            SnapshotCache::discard(m_snapshotPath);
            throw;
        }
    }
    return copy;
}

Snapshot ArchiveDatabase::openSnapshot(const QString &sql, const QVariantList &parameters) const
{
    try {
        if (m_held)
            return m_held->query(sql, parameters);
        const SqliteConnection connection(m_snapshotPath);
        return connection.query(sql, parameters);
    } catch (const DamagedSnapshotError &) {
        SnapshotCache::discard(m_snapshotPath);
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
