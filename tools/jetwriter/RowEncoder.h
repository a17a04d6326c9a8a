#pragma once

#include "tools/jetwriter/LongValueWriter.h"
#include "tools/jetwriter/TableDefinition.h"

#include <QVariantList>
#include <memory>
#include <vector>

namespace jet {

// Turns rows of values into Jet 4 row bytes for one table; long values go
// to the LVAL pages of their column.
//
// Row: column count, fixed area, variable data, end-of-data offset, the
// variable columns' offsets (last first), their count, the null mask (one
// bit per column, 1 = present; a Boolean's bit is its value).
class RowEncoder
{
public:
    RowEncoder(const TableDefinition &definition, PageFile &file);

    // Throws std::runtime_error, naming the column, when a value does not fit it.
    QByteArray encode(const QVariantList &values);

    // LVAL pages of the long value column with this number (empty when none).
    QList<quint32> longValuePages(int columnNumber) const;

private:
    QByteArray variableBytes(const ColumnLayout &column, const QVariant &value);

    const TableDefinition &m_definition;
    std::vector<std::unique_ptr<LongValueWriter>> m_longValues; // by column number
};

} // namespace jet
