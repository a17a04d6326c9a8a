#pragma once

#include "tools/jetwriter/DataPageWriter.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/PageFile.h"
#include "tools/jetwriter/TableDefinition.h"

namespace jet {

// Lays out a whole Jet 4 database in memory: header page, global usage map,
// the MSysObjects catalog, then per table its definition page, data pages,
// LVAL pages and usage maps.
class DatabaseBuilder
{
public:
    // Throws std::runtime_error when a table or value does not fit the format.
    explicit DatabaseBuilder(const QList<Table> &tables);

    const PageFile &file() const { return m_file; }

private:
    struct Placed
    {
        TableDefinition definition;
        quint32 definitionPage;
    };

    void writeHeaderPage();
    void writeTable(const Placed &table, const QList<QVariantList> &rows);
    quint32 usageMap(const QList<quint32> &pages);
    void markFreePagesBeyondEnd();

    PageFile m_file;
    DataPageWriter m_usageMaps;
};

} // namespace jet
