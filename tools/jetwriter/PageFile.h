#pragma once

#include "tools/jetwriter/JetFormat.h"

#include <QIODevice>
#include <array>
#include <deque>

namespace jet {

// The pages of a database being built in memory. Pages start zeroed and
// keep their address while more pages are added.
class PageFile
{
public:
    using Page = std::array<uchar, format::PageSize>;

    quint32 allocate();
    uchar *page(quint32 number) { return m_pages.at(number).data(); }
    quint32 count() const { return quint32(m_pages.size()); }
    bool writeTo(QIODevice &device) const;

private:
    std::deque<Page> m_pages;
};

} // namespace jet
