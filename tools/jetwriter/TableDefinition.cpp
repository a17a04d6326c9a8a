/*
 * Turns a table's declaration into a column layout and serialises that layout as its definition
 * page. User tables are validated first, while the catalog uses a fixed list; both then pass
 * through the constructor, which numbers the columns and places them in declaration order. The
 * page also records the row count and the usage map pointers, so it can only be built after the
 * table's rows and maps have been written.
 */
#include "tools/jetwriter/TableDefinition.h"

#include "tools/jetwriter/JetFormat.h"

#include <QSet>
#include <QtEndian>
#include <stdexcept>

namespace jet {

using namespace format;

namespace {

// Trimming serves only the emptiness test: the name is stored with its surrounding spaces, and
// these count towards the limit. The size is in UTF-16 units, so a character outside the BMP
// counts twice.
void checkName(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty() || name.size() > MaxNameLength)
        throw std::runtime_error(QStringLiteral("Nome di %1 non valido: \"%2\" (da 1 a %3 caratteri)")
                                     .arg(what, name)
                                     .arg(MaxNameLength)
                                     .toStdString());
}

// Bytes a column takes in the row's fixed area, or -1 for a variable column. Zero is still a fixed
// size: a Boolean is laid out as a fixed column that takes no room.
int fixedSize(quint8 type)
{
    switch (type) {
    case TypeBoolean:
        return 0; // the value lives in the null mask
    case TypeInteger:
        return 2;
    case TypeLong:
        return 4;
    case TypeDouble:
    case TypeDateTime:
        return 8;
    default:
        return -1;
    }
}

} // namespace

// DatabaseBuilder::writeTable adds one LongValueMaps entry for each column that answers true here.
bool ColumnLayout::isLongValue() const
{
    return type == TypeMemo || type == TypeOle;
}

bool ColumnLayout::isText() const
{
    return type == TypeText || type == TypeMemo;
}

TableDefinition TableDefinition::forUserTable(const Table &table)
{
    checkName(table.name, QStringLiteral("tabella"));
    if (table.columns.isEmpty() || table.columns.size() > MaxColumns)
        throw std::runtime_error(QStringLiteral("La tabella %1 deve avere da 1 a %2 colonne")
                                     .arg(table.name)
                                     .arg(MaxColumns)
                                     .toStdString());

    QList<ColumnDeclaration> declarations;
    QSet<QString> seen;
    for (const Column &column : table.columns) {
        checkName(column.name, QStringLiteral("colonna"));
        // Case folding makes "Cap" and "CAP" the same name, as DatabaseBuilder does for table
        // names.
        if (seen.contains(column.name.toCaseFolded()))
            throw std::runtime_error(QStringLiteral("Colonna %1 ripetuta nella tabella %2")
                                         .arg(column.name, table.name)
                                         .toStdString());
        seen.insert(column.name.toCaseFolded());

        switch (column.type) {
        case ColumnType::Boolean:
            declarations.append({ column.name, TypeBoolean, 1 });
            break;
        case ColumnType::Long:
            declarations.append({ column.name, TypeLong, 4 });
            break;
        case ColumnType::Double:
            declarations.append({ column.name, TypeDouble, 8 });
            break;
        case ColumnType::DateTime:
            declarations.append({ column.name, TypeDateTime, 8 });
            break;
        case ColumnType::Text:
            if (column.textLength < 1 || column.textLength > MaxTextLength)
                throw std::runtime_error(
                    QStringLiteral("Lunghezza della colonna %1 non valida: %2 (da 1 a %3)")
                        .arg(column.name)
                        .arg(column.textLength)
                        .arg(MaxTextLength)
                        .toStdString());
            // The length is declared in characters but stored in UTF-16 bytes: 50 becomes 100, and
            // the maximum of 255 becomes 510.
            declarations.append({ column.name, TypeText, column.textLength * 2 });
            break;
        case ColumnType::Memo:
            declarations.append({ column.name, TypeMemo, 0 });
            break;
        }
    }
    return TableDefinition(table.name, false, declarations);
}

// The order matters: catalogRow in DatabaseBuilder.cpp fills its 17 values by position, with the
// name at 2 and the flags at 7, so a column moved or added here must be matched there.
TableDefinition TableDefinition::systemCatalog()
{
    // The columns and types Access itself gives MSysObjects.
    return TableDefinition(QStringLiteral("MSysObjects"), true,
        {
            { QStringLiteral("Id"), TypeLong, 4 },
            { QStringLiteral("ParentId"), TypeLong, 4 },
            { QStringLiteral("Name"), TypeText, 510 },
            { QStringLiteral("Type"), TypeInteger, 2 },
            { QStringLiteral("DateCreate"), TypeDateTime, 8 },
            { QStringLiteral("DateUpdate"), TypeDateTime, 8 },
            { QStringLiteral("Owner"), TypeBinary, 510 },
            { QStringLiteral("Flags"), TypeLong, 4 },
            { QStringLiteral("Database"), TypeMemo, 0 },
            { QStringLiteral("Connect"), TypeMemo, 0 },
            { QStringLiteral("ForeignName"), TypeText, 510 },
            { QStringLiteral("RmtInfoShort"), TypeBinary, 510 },
            { QStringLiteral("RmtInfoLong"), TypeOle, 0 },
            { QStringLiteral("Lv"), TypeOle, 0 },
            { QStringLiteral("LvProp"), TypeOle, 0 },
            { QStringLiteral("LvModule"), TypeOle, 0 },
            { QStringLiteral("LvExtra"), TypeOle, 0 },
        });
}

// Returns only the bytes used, at most one page; the caller copies them over the start of a zeroed
// page. The parts follow in a fixed order: header, column entries, column names, long value maps,
// end mark.
QByteArray TableDefinition::definitionPage(
    int rowCount, quint32 usedPages, quint32 freePages, const QList<LongValueMaps> &longValueMaps) const
{
    constexpr int headerSize = 63;
    constexpr int columnEntrySize = 25;
    QByteArray page(headerSize, '\0');
    // The put helpers overwrite bytes that must already exist, while the append helpers grow the
    // array first and then write into the new space.
    auto put16 = [](QByteArray &bytes, qsizetype at, quint16 value) {
        qToLittleEndian<quint16>(value, bytes.data() + at);
    };
    auto put32 = [](QByteArray &bytes, qsizetype at, quint32 value) {
        qToLittleEndian<quint32>(value, bytes.data() + at);
    };
    auto append16 = [&put16](QByteArray &bytes, quint16 value) {
        bytes.resize(bytes.size() + 2);
        put16(bytes, bytes.size() - 2, value);
    };
    auto append32 = [&put32](QByteArray &bytes, quint32 value) {
        bytes.resize(bytes.size() + 4);
        put32(bytes, bytes.size() - 4, value);
    };

    page[0] = char(PageTableDefinition);
    page[1] = 0x01;
    put32(page, 16, quint32(rowCount));
    page[24] = 0x01; // lets Access number autonumber columns
    page[40] = m_system ? 0x53 : 0x4e;
    put16(page, 41, quint16(m_columns.size())); // most columns a row has
    put16(page, 43, quint16(m_varColumnCount));
    put16(page, 45, quint16(m_columns.size()));
    // Both are page/row pointers to usage map rows, not bare page numbers: row 3 of page 5 is
    // 0x0503.
    put32(page, 55, usedPages);
    put32(page, 59, freePages);

    // Entries carry no name; the names follow in a second loop over the same list, so the two are
    // matched by order alone.
    for (const ColumnLayout &column : m_columns) {
        QByteArray entry(columnEntrySize, '\0');
        entry[0] = char(column.type);
        put16(entry, 5, quint16(column.number));
        put16(entry, 7, quint16(column.varIndex));
        put16(entry, 9, quint16(column.number));
        if (column.isText())
            put16(entry, 11, 0x0409); // "General" sort order
        entry[15] = char(column.fixed ? 0x03 : 0x02); // fixed length, may be null
        if (column.isText())
            entry[16] = 0x01; // Unicode compression allowed
        // The offset has a meaning only for fixed columns; variable ones are found through
        // varIndex instead.
        put16(entry, 21, quint16(column.fixed ? column.fixedOffset : 0));
        put16(entry, 23, quint16(column.length));
        page += entry;
    }
    for (const ColumnLayout &column : m_columns) {
        // The prefix counts bytes, not characters: "Cap" is written as 6 followed by three 2-byte
        // units, 8 bytes in all.
        append16(page, quint16(column.name.size() * 2));
        for (QChar c : column.name)
            append16(page, c.unicode());
    }
    for (const LongValueMaps &maps : longValueMaps) {
        append16(page, quint16(maps.columnNumber));
        append32(page, maps.usedPages);
        append32(page, maps.freePages);
    }
    // Ends the list of long value maps and is written even when there are none. It cannot be
    // mistaken for a column number, since a user table has at most 255 columns.
    append16(page, 0xffff);

    // This limit is reached well before MaxColumns: with one-character names and no memo, 139
    // columns fill the page exactly (63 + 139 * 29 + 2 = 4096).
    if (page.size() > PageSize)
        throw std::runtime_error(QStringLiteral("Definizione della tabella %1 troppo grande per una pagina")
                                     .arg(m_name)
                                     .toStdString());
    // The size is known only now that everything is appended. A single Long column named "Cap"
    // gives 63 + 25 + 8 + 2 = 98 bytes and a free space of 3990.
    put32(page, 8, quint32(page.size()));
    put16(page, 2, quint16(PageSize - 8 - page.size())); // free space
    return page;
}

TableDefinition::TableDefinition(
    const QString &name, bool system, const QList<ColumnDeclaration> &declarations)
    : m_name(name)
    , m_system(system)
{
    for (const ColumnDeclaration &declaration : declarations) {
        ColumnLayout column;
        column.name = declaration.name;
        column.type = declaration.type;
        column.length = declaration.length;
        // The number is the column's position in the declarations; RowEncoder keeps its long value
        // writers by this same number.
        column.number = int(m_columns.size());
        const int size = fixedSize(declaration.type);
        column.fixed = size >= 0;
        // Fixed columns note how many variable columns precede them, as Access does.
        column.varIndex = m_varColumnCount;
        // Each fixed column starts where the previous one ended, so a Double declared after a Long
        // lies 4 bytes beyond it, even with a Text between them. A Boolean adds nothing and shares
        // its offset with the next fixed column.
        if (column.fixed) {
            column.fixedOffset = m_fixedAreaSize;
            m_fixedAreaSize += size;
        } else {
            // Counted after varIndex is taken, so a variable column's varIndex is its own place
            // among the variable columns.
            ++m_varColumnCount;
        }
        m_columns.append(column);
    }
}

} // namespace jet
