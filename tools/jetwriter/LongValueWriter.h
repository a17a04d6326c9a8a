#pragma once

#include "tools/jetwriter/DataPageWriter.h"

namespace jet {

// Stores long values (memo text) of one column and returns the 12-byte field
// the row carries: the data itself when short, else a pointer to LVAL pages.
class LongValueWriter
{
public:
    explicit LongValueWriter(PageFile &file);

    QByteArray store(const QByteArray &data);
    const QList<quint32> &pages() const { return m_pages.pages(); }

private:
    DataPageWriter m_pages;
};

} // namespace jet
