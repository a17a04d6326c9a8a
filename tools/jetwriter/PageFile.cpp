/*
 * Hands out zeroed pages in memory and writes them in number order, so page n starts n * 4096
 * bytes into the output.
 */
#include "tools/jetwriter/PageFile.h"

#include <stdexcept>

namespace jet {

quint32 PageFile::allocate()
{
    // Page pointers keep three bytes for the page number.
    if (m_pages.size() >= 0xffffff)
        throw std::runtime_error("Archivio troppo grande per il formato Jet 4");
    m_pages.emplace_back().fill(0);
    return quint32(m_pages.size() - 1);
}

bool PageFile::writeTo(QIODevice &device) const
{
    for (const Page &page : m_pages) {
        // A short write counts as a failure too.
        if (device.write(reinterpret_cast<const char *>(page.data()), page.size()) != qint64(page.size()))
            return false;
    }
    return true;
}

} // namespace jet
