#pragma once

#include "tools/jetwriter/JetWriter.h"

#include <QList>
#include <QString>

namespace jet {

// How one column sits in the table definition and in the rows.
struct ColumnLayout
{
    QString name;
    quint8 type = 0;
    int length = 0; // bytes: the fixed size, or the most a text takes
    bool fixed = false;
    int number = 0; // position in the table, also its bit in the null mask
    int varIndex = 0; // variable columns: slot in the row's offset table
    int fixedOffset = 0; // fixed columns: offset in the row's fixed area

    bool isLongValue() const;
    bool isText() const;
};

// The columns of one table laid out the way Jet stores them.
class TableDefinition
{
public:
    // Throws std::runtime_error on names or sizes Jet cannot hold.
    static TableDefinition forUserTable(const Table &table);
    // MSysObjects, the catalog every reader starts from.
    static TableDefinition systemCatalog();

    // Where the usage maps of one long value column are (page/row pointers).
    struct LongValueMaps
    {
        int columnNumber;
        quint32 usedPages;
        quint32 freePages;
    };

    // The table definition page: header, columns, names and the usage maps of
    // the table and of its long value columns. No indexes.
    QByteArray definitionPage(
        int rowCount, quint32 usedPages, quint32 freePages, const QList<LongValueMaps> &longValueMaps) const;

    const QString &name() const { return m_name; }
    const QList<ColumnLayout> &columns() const { return m_columns; }
    int fixedAreaSize() const { return m_fixedAreaSize; }
    int varColumnCount() const { return m_varColumnCount; }

private:
    struct ColumnDeclaration
    {
        QString name;
        quint8 type;
        int length;
    };
    TableDefinition(const QString &name, bool system, const QList<ColumnDeclaration> &declarations);

    QString m_name;
    bool m_system = false;
    QList<ColumnLayout> m_columns;
    int m_fixedAreaSize = 0;
    int m_varColumnCount = 0;
};

} // namespace jet
