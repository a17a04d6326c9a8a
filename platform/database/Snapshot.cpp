/*
 * Gives access to a query result held in memory: both value() overloads read the row at m_current,
 * which moveNext() moves forward by one.
 */
#include "platform/database/Snapshot.h"

Snapshot::Snapshot(QStringList columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows))
{
}

void Snapshot::moveNext()
{
    // Moving on from the last row is allowed and reaches the end; one more move throws.
    if (isEof())
        throw DatabaseError(QStringLiteral("Nessun record corrente."));
    ++m_current;
}

QVariant Snapshot::value(int column) const
{
    if (isEof())
        throw DatabaseError(QStringLiteral("Nessun record corrente."));
    if (column < 0 || column >= m_columns.size())
        throw DatabaseError(
            QStringLiteral("Elemento non trovato in questo insieme: il campo in posizione %1 non esiste.")
                .arg(column));
    return m_rows.at(m_current).at(column);
}

QVariant Snapshot::value(const QString &columnName) const
{
    // If two column names differ only in case, the first one wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(columnName, Qt::CaseInsensitive) == 0)
            return value(i);
    }
    // With no current row, that is reported before the unknown name.
    if (isEof())
        throw DatabaseError(QStringLiteral("Nessun record corrente."));
    throw DatabaseError(
        QStringLiteral("Elemento non trovato in questo insieme: il campo '%1' non esiste.").arg(columnName));
}
