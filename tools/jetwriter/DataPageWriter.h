#pragma once

#include "tools/jetwriter/PageFile.h"

#include <QByteArray>
#include <QList>

namespace jet {

// Fills data pages of one owner with rows, opening a new page when the
// current one is full. Rows grow down from the end of the page; the row
// offset table grows up after the header.
class DataPageWriter
{
public:
    // owner: the table definition page, or the 4 bytes "LVAL" for long value pages.
    DataPageWriter(PageFile &file, const QByteArray &owner);

    // Returns the row's page/row pointer.
    quint32 addRow(const QByteArray &row);
    // Puts the row alone at the start of a fresh page (links of a long value chain).
    quint32 addRowOnNewPage(const QByteArray &row);

    const QList<quint32> &pages() const { return m_pages; }

private:
    bool fits(int rowSize) const;
    void startPage();

    PageFile &m_file;
    QByteArray m_owner;
    QList<quint32> m_pages;
    quint32 m_page = 0;
    int m_rows = 0;
    int m_rowsStart = format::PageSize;
};

} // namespace jet
