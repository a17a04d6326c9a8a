#include "tools/jetwriter/DatabaseBuilder.h"

#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetValues.h"
#include "tools/jetwriter/RowEncoder.h"

#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jet {

using namespace format;

namespace {

// Fixed, so that the same tables always give the same file.
const QDateTime CreationDate(QDate(2026, 1, 1), QTime(0, 0));

// Ids of the catalog's containers, as Access numbers them.
constexpr qint32 RootId = 0x0F000000;
constexpr qint32 TablesId = 0x0F000001;
constexpr qint32 DatabasesId = 0x0F000002;
constexpr qint32 RelationshipsId = 0x0F000003;
constexpr qint16 TypeContainer = 3;
constexpr qint16 TypeTable = 1;
constexpr qint32 FlagSystem = qint32(0x80000000u);

constexpr quint32 CatalogPage = 2;

QVariantList catalogRow(qint32 id, qint32 parentId, const QString &name, qint16 type, qint32 flags)
{
    QVariantList row(17);
    row[0] = id;
    row[1] = parentId;
    row[2] = name;
    row[3] = type;
    row[4] = CreationDate;
    row[5] = CreationDate;
    row[7] = flags;
    return row;
}

// The header page keeps 128 bytes from 0x18 masked with a fixed RC4 key.
void rc4Mask(uchar *data, int length)
{
    static const uchar key[] = { 0xc7, 0xda, 0x39, 0x6b };
    uchar state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % 4]) & 0xff;
        std::swap(state[i], state[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        data[n] ^= state[(state[i] + state[j]) & 0xff];
    }
}

} // namespace

DatabaseBuilder::DatabaseBuilder(const QList<Table> &tables)
    : m_usageMaps(m_file, QByteArray(4, '\0'))
{
    QList<Placed> placed;
    QSet<QString> names;
    placed.append({ TableDefinition::systemCatalog(), 0 });
    names.insert(placed.first().definition.name().toCaseFolded());
    for (const Table &table : tables) {
        placed.append({ TableDefinition::forUserTable(table), 0 });
        if (names.contains(table.name.toCaseFolded()))
            throw std::runtime_error(QStringLiteral("Tabella %1 ripetuta").arg(table.name).toStdString());
        names.insert(table.name.toCaseFolded());
    }

    writeHeaderPage();
    // Page 1: the global usage map, and an empty map row Access keeps beside it.
    DataPageWriter globalMap(m_file, QByteArray("\x01\0\0\0", 4));
    globalMap.addRow(QByteArray(UsageMapRowSize, '\0'));
    globalMap.addRow(QByteArray(UsageMapRowSize, '\0'));
    // The catalog's definition is always on page 2; user tables' follow.
    for (Placed &table : placed)
        table.definitionPage = m_file.allocate();
    Q_ASSERT(placed.first().definitionPage == CatalogPage);

    QList<QVariantList> catalog {
        catalogRow(TablesId, RootId, QStringLiteral("Tables"), TypeContainer, FlagSystem),
        catalogRow(DatabasesId, RootId, QStringLiteral("Databases"), TypeContainer, FlagSystem),
        catalogRow(RelationshipsId, RootId, QStringLiteral("Relationships"), TypeContainer, FlagSystem),
        catalogRow(qint32(CatalogPage), TablesId, QStringLiteral("MSysObjects"), TypeTable, FlagSystem),
    };
    for (qsizetype i = 1; i < placed.size(); ++i)
        catalog.append(catalogRow(
            qint32(placed.at(i).definitionPage), TablesId, placed.at(i).definition.name(), TypeTable, 0));

    writeTable(placed.first(), catalog);
    for (qsizetype i = 1; i < placed.size(); ++i) {
        try {
            writeTable(placed.at(i), tables.at(i - 1).rows);
        } catch (const std::runtime_error &error) {
            throw std::runtime_error(QStringLiteral("Tabella %1: %2")
                                         .arg(tables.at(i - 1).name, QString::fromStdString(error.what()))
                                         .toStdString());
        }
    }
    markFreePagesBeyondEnd();
}

void DatabaseBuilder::writeHeaderPage()
{
    uchar *page = m_file.page(m_file.allocate());
    page[1] = 0x01;
    std::memcpy(page + 4, "Standard Jet DB", 16);
    page[0x14] = 0x01; // Jet 4

    const double created = values::toJetDate(CreationDate);
    qToLittleEndian<quint16>(1252, page + 0x3c); // code page
    // 0x3e: database key 0, no page encryption.
    // 0x42: the password (none), masked with the whole days of the creation date.
    const auto dateMask = qint32(created);
    for (int at = 0x42; at < 0x42 + 40; at += 4)
        qToLittleEndian<qint32>(dateMask, page + at);
    qToLittleEndian<quint32>(0x0409, page + 0x6e); // "General" sort order
    qToLittleEndian<double>(created, page + 0x72);
    rc4Mask(page + 0x18, 128);
}

void DatabaseBuilder::writeTable(const Placed &table, const QList<QVariantList> &rows)
{
    RowEncoder encoder(table.definition, m_file);
    QByteArray owner(4, '\0');
    qToLittleEndian<quint32>(table.definitionPage, owner.data());
    DataPageWriter dataPages(m_file, owner);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        try {
            dataPages.addRow(encoder.encode(rows.at(i)));
        } catch (const std::runtime_error &error) {
            throw std::runtime_error(QStringLiteral("riga %1: %2")
                                         .arg(i + 1)
                                         .arg(QString::fromStdString(error.what()))
                                         .toStdString());
        }
    }

    const quint32 usedPages = usageMap(dataPages.pages());
    const quint32 freePages = usageMap({});
    QList<TableDefinition::LongValueMaps> longValueMaps;
    for (const ColumnLayout &column : table.definition.columns()) {
        if (column.isLongValue())
            longValueMaps.append(
                { column.number, usageMap(encoder.longValuePages(column.number)), usageMap({}) });
    }
    const QByteArray definition
        = table.definition.definitionPage(int(rows.size()), usedPages, freePages, longValueMaps);
    std::memcpy(m_file.page(table.definitionPage), definition.constData(), definition.size());
}

// A usage map row listing these pages: inline (start page + bitmap) when they
// fit its 512 pages, else pointers to bitmap pages that cover the whole file.
quint32 DatabaseBuilder::usageMap(const QList<quint32> &pages)
{
    QByteArray row(UsageMapRowSize, '\0');
    if (pages.isEmpty())
        return m_usageMaps.addRow(row);

    const auto [first, last] = std::minmax_element(pages.cbegin(), pages.cend());
    if (*last - *first < quint32(InlineMapPages)) {
        qToLittleEndian<quint32>(*first, row.data() + 1);
        for (quint32 page : pages) {
            const quint32 bit = page - *first;
            row[5 + bit / 8] = char(uchar(row[5 + bit / 8]) | (1u << (bit % 8)));
        }
        return m_usageMaps.addRow(row);
    }

    row[0] = 0x01;
    if (*last / PagesPerBitmapPage >= quint32(ReferenceMapPointers))
        throw std::runtime_error("Tabella troppo grande per il formato Jet 4");
    QList<quint32> bitmapPages(ReferenceMapPointers, 0);
    for (quint32 page : pages) {
        const int index = int(page / PagesPerBitmapPage);
        if (!bitmapPages[index]) {
            bitmapPages[index] = m_file.allocate();
            uchar *bitmap = m_file.page(bitmapPages[index]);
            bitmap[0] = PageUsageBitmap;
            bitmap[1] = 0x01;
            qToLittleEndian<quint32>(bitmapPages[index], row.data() + 1 + 4 * index);
        }
        const quint32 bit = page % PagesPerBitmapPage;
        m_file.page(bitmapPages[index])[4 + bit / 8] |= uchar(1u << (bit % 8));
    }
    return m_usageMaps.addRow(row);
}

// In the global usage map a set bit is a free page; Access keeps every page
// past the end of the file marked free.
void DatabaseBuilder::markFreePagesBeyondEnd()
{
    // Row 0 of page 1 fills the end of the page: type, start page 0, bitmap.
    uchar *bitmap = m_file.page(1) + PageSize - UsageMapRowSize + 5;
    for (quint32 page = m_file.count(); page < quint32(InlineMapPages); ++page)
        bitmap[page / 8] |= uchar(1u << (page % 8));
}

} // namespace jet
