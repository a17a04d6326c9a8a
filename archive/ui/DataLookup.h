#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class QSqlQueryModel;

// A list query: SQL text and the values of its `?` parameters.
struct ListQuery
{
    QString sql;
    QVariantList parameters;
};

// The data source of the client search grid: an archive, a list query and
// a model that fetches the result lazily, a block of rows at a time, so a
// list of any length opens at once.
class DataLookup : public QObject
{
    Q_OBJECT

public:
    explicit DataLookup(QObject *parent = nullptr);
    ~DataLookup() override;

    void setDatabaseName(const QString &archivePath);
    const QString &databaseName() const { return m_databaseName; }

    void setRecordSource(const ListQuery &query);
    const ListQuery &recordSource() const { return m_recordSource; }

    // Runs the list query again. On failure the model is left empty and
    // false is returned; errorDescription() then says why.
    bool refresh();
    const QString &errorDescription() const { return m_errorDescription; }

    QSqlQueryModel *model() const { return m_model; }

signals:
    // After every refresh, whether it succeeded or not.
    void refreshed();

private:
    void runQuery();

    QString m_databaseName;
    ListQuery m_recordSource;
    QString m_errorDescription;
    QString m_connectionName;
    QSqlQueryModel *m_model;
};
