/*
 * Packs rows into pages from both ends until row bytes and offset table meet. m_page, m_rows and
 * m_rowsStart describe only the newest page; earlier ones are not filled further.
 */
#include "tools/jetwriter/DataPageWriter.h"

#include <QtEndian>
#include <cstring>
#include <stdexcept>

namespace jet {

using namespace format;

DataPageWriter::DataPageWriter(PageFile &file, const QByteArray &owner)
    : m_file(file)
    , m_owner(owner)
{
    Q_ASSERT(owner.size() == 4);
}

quint32 DataPageWriter::addRow(const QByteArray &row)
{
    // The 2 is the row's own entry in the offset table, so a row that passes always fits an empty
    // page.
    if (row.size() > PageSize - DataHeaderSize - 2)
        throw std::runtime_error("Riga troppo grande per una pagina dati");
    if (m_pages.isEmpty() || !fits(int(row.size())))
        startPage();

    uchar *page = m_file.page(m_page);
    m_rowsStart -= int(row.size());
    std::memcpy(page + m_rowsStart, row.constData(), row.size());
    qToLittleEndian<quint16>(quint16(m_rowsStart), page + DataHeaderSize + 2 * m_rows);
    const int rowNumber = m_rows++;
    qToLittleEndian<quint16>(quint16(m_rows), page + DataRowCountOffset);
    // Free bytes left between the offset table, new entry included, and the lowest row.
    qToLittleEndian<quint16>(quint16(m_rowsStart - DataHeaderSize - 2 * m_rows), page + 2);
    return pageRow(m_page, rowNumber);
}

quint32 DataPageWriter::addRowOnNewPage(const QByteArray &row)
{
    startPage();
    return addRow(row);
}

bool DataPageWriter::fits(int rowSize) const
{
    // Counts one entry more than present, for the row about to be added.
    return m_rows < MaxRowsPerPage && DataHeaderSize + 2 * (m_rows + 1) + rowSize <= m_rowsStart;
}

void DataPageWriter::startPage()
{
    m_page = m_file.allocate();
    m_pages.append(m_page);
    m_rows = 0;
    m_rowsStart = PageSize;
    uchar *page = m_file.page(m_page);
    page[0] = PageData;
    page[1] = 0x01;
    qToLittleEndian<quint16>(quint16(PageSize - DataHeaderSize), page + 2);
    std::memcpy(page + 4, m_owner.constData(), 4);
}

} // namespace jet
