#include "archive/ui/DataLookup.h"

#include "platform/database/ArchiveDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <atomic>

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter = 0;
    return QStringLiteral("DataLookup-%1").arg(++counter);
}

DatabaseError queryError(const QSqlError &error)
{
    return DatabaseError(
        QStringLiteral("Lettura dell'elenco dei clienti non riuscita: %1").arg(error.text()));
}

} // namespace

DataLookup::DataLookup(QObject *parent)
    : QObject(parent)
    , m_connectionName(uniqueConnectionName())
    , m_model(new QSqlQueryModel(this))
{
}

DataLookup::~DataLookup()
{
    // The model's result must not outlive the driver it came from.
    m_model->setQuery(QSqlQuery());
    QSqlDatabase::removeDatabase(m_connectionName);
}

void DataLookup::setDatabaseName(const QString &archivePath)
{
    m_databaseName = archivePath;
}

void DataLookup::setRecordSource(const ListQuery &query)
{
    m_recordSource = query;
}

bool DataLookup::refresh()
{
    m_errorDescription.clear();
    try {
        runQuery();
    } catch (const DatabaseError &error) {
        m_model->clear();
        m_errorDescription = error.description();
    }
    emit refreshed();
    return m_errorDescription.isEmpty();
}

void DataLookup::runQuery()
{
    // Opened on every refresh, so an archive removed or damaged while the
    // list is shown is noticed at the next one.
    const ArchiveDatabase archive = ArchiveDatabase::open(m_databaseName);

    // The old result goes before its connection is reopened on the archive.
    m_model->clear();
    QSqlQuery query(archive.qtConnection(m_connectionName));
    if (!query.prepare(m_recordSource.sql))
        throw queryError(query.lastError());
    for (const QVariant &value : m_recordSource.parameters)
        query.addBindValue(value);
    if (!query.exec())
        throw queryError(query.lastError());

    m_model->setQuery(std::move(query));
    if (m_model->lastError().isValid())
        throw queryError(m_model->lastError());
}
