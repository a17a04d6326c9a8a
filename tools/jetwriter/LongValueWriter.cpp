#include "tools/jetwriter/LongValueWriter.h"

#include <QtEndian>
#include <stdexcept>

namespace jet {

using namespace format;

namespace {

QByteArray header(quint32 lengthAndFlags, quint32 pointer)
{
    QByteArray bytes(LongValueHeaderSize, '\0');
    qToLittleEndian<quint32>(lengthAndFlags, bytes.data());
    qToLittleEndian<quint32>(pointer, bytes.data() + 4);
    return bytes;
}

} // namespace

LongValueWriter::LongValueWriter(PageFile &file)
    : m_pages(file, QByteArrayLiteral("LVAL"))
{
}

QByteArray LongValueWriter::store(const QByteArray &data)
{
    const auto length = quint32(data.size());
    if (length > LongValueMaxLength)
        throw std::runtime_error("Testo troppo lungo per un campo memo");
    if (length <= MaxInlineLongValue)
        return header(length | LongValueInline, 0) + data;
    if (length <= MaxSinglePageLongValue)
        return header(length | LongValueSinglePage, m_pages.addRow(data));

    // A chain of links, each "pointer to the next link + chunk". Written from
    // the last link back, so every link already knows its successor.
    quint32 next = 0;
    const qsizetype chunks = (data.size() + LongValueChainChunk - 1) / LongValueChainChunk;
    for (qsizetype i = chunks - 1; i >= 0; --i) {
        QByteArray link(4, '\0');
        qToLittleEndian<quint32>(next, link.data());
        link += data.mid(i * LongValueChainChunk, LongValueChainChunk);
        next = m_pages.addRowOnNewPage(link);
    }
    return header(length, next);
}

} // namespace jet
