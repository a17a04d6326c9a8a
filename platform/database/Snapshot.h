#pragma once

#include "platform/database/DatabaseError.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

// A read-only copy of a query's result, positioned on its first row.
// Values keep the column's type: integers as qint64, Double as double, text
// and memo as QString, Date/Time as QDateTime, Yes/No as bool; null is a
// null QVariant.
class Snapshot
{
public:
    Snapshot(QStringList columns, QVector<QVector<QVariant>> rows);

    bool isEof() const { return m_current < 0 || m_current >= m_rows.size(); }
    void moveFirst() { m_current = 0; }
    void moveNext();

    int columnCount() const { return m_columns.size(); }
    const QStringList &columnNames() const { return m_columns; }
    int rowCount() const { return m_rows.size(); }

    // Throw DatabaseError when there is no current row or no such column.
    QVariant value(int column) const;
    QVariant value(const QString &columnName) const; // name matched ignoring case
    bool isNull(int column) const { return value(column).isNull(); }

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_current = 0;
};
