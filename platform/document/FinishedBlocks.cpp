#include "platform/document/FinishedBlocks.h"

#include "platform/document/DocumentError.h"
#include "platform/document/OdfXml.h"

#include <QRandomGenerator>
#include <zlib.h>

namespace {

// As fast as the package's own deflate: the text is hundreds of megabytes
// for tens of thousands of letters.
constexpr int DeflateLevel = 1;
// Deflated text is kept in pieces of about this size: no piece is ever
// copied whole to grow.
constexpr qsizetype PieceSize = 1 << 20;
constexpr qsizetype OutputStep = 64 * 1024;

quint32 crcOf(const QByteArray &text)
{
    return quint32(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(text.constData()),
        size_t(text.size())));
}

quint32 combined(quint32 crc, quint32 next, qint64 nextSize)
{
    return quint32(crc32_combine(crc, next, z_off_t(nextSize)));
}

} // namespace

// Raw deflate (no zlib header): pieces flushed with Z_FULL_FLUSH never
// refer to what came before them, so text deflated apart can stand between.
class FinishedBlocks::Deflater
{
public:
    Deflater()
    {
        if (deflateInit2(&m_stream, DeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw DocumentError(QStringLiteral("Memoria insufficiente per comprimere il documento."));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void write(const QByteArray &text, int flush, QByteArray &out)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
        m_stream.avail_in = uInt(text.size());
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
            m_stream.avail_out = uInt(m_buffer.size());
            ::deflate(&m_stream, flush);
            out.append(m_buffer.constData(), m_buffer.size() - qsizetype(m_stream.avail_out));
        } while (m_stream.avail_out == 0);
    }

private:
    z_stream m_stream {};
    // Output goes through here: a piece grows only by what it holds.
    QByteArray m_buffer = QByteArray(OutputStep, Qt::Uninitialized);
};

FinishedBlocks::FinishedBlocks()
    : m_deflater(std::make_unique<Deflater>())
    , m_pieces { QByteArray() }
    , m_placeholder("plicora-kept-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16))
{
}

FinishedBlocks::~FinishedBlocks() = default;

std::vector<pugi::xml_node> FinishedBlocks::writeOut(
    pugi::xml_node block, const std::vector<pugi::xml_node> &kept)
{
    std::vector<pugi::xml_node> moved;
    if (kept.size() == 1 && kept.front() == block) {
        // The whole block is kept.
        moved.push_back(m_kept.append_copy(block));
        block.parent().remove_child(block);
        endSegment(moved.front());
        return moved;
    }
    for (const pugi::xml_node &element : kept) {
        moved.push_back(m_kept.append_copy(element));
        pugi::xml_node parent = element.parent();
        parent.insert_child_before(m_placeholder.constData(), element);
        parent.remove_child(element);
    }
    const QByteArray text = OdfXml::serializeNode(block);
    block.parent().remove_child(block);

    // Only a placeholder prints as this empty element: text and attribute
    // values escape '<'.
    const QByteArray mark = '<' + m_placeholder + "/>";
    qsizetype from = 0;
    for (const pugi::xml_node &element : moved) {
        const qsizetype at = text.indexOf(mark, from);
        if (at < 0)
            throw DocumentError(QStringLiteral("Errore interno nella scrittura del documento."));
        write(text.mid(from, at - from));
        endSegment(element);
        from = at + mark.size();
    }
    write(from == 0 ? text : text.mid(from));
    // Complete on a byte: whatever is put after it is read after it.
    m_deflater->write({}, Z_SYNC_FLUSH, m_pieces.last());
    if (m_pieces.last().size() >= PieceSize) {
        m_pieces.last().squeeze();
        m_pieces.append(QByteArray());
    }
    return moved;
}

void FinishedBlocks::write(const QByteArray &text)
{
    m_deflater->write(text, Z_NO_FLUSH, m_pieces.last());
    m_open.crc = combined(m_open.crc, crcOf(text), text.size());
    m_open.size += text.size();
    m_written += text.size();
}

void FinishedBlocks::endSegment(pugi::xml_node kept)
{
    // What follows the kept element must not refer to text before it.
    m_deflater->write({}, Z_FULL_FLUSH, m_pieces.last());
    m_pieces.last().squeeze();
    m_open.pieces = m_pieces.size();
    m_open.kept = kept;
    m_segments.push_back(m_open);
    m_open = Segment();
    m_pieces.append(QByteArray());
    ++m_written; // the kept element counts as written out
}

PackageWriter::Deflated FinishedBlocks::compose(const QByteArray &before, const QByteArray &after) const
{
    PackageWriter::Deflated result;
    Deflater deflater;
    const auto deflated = [&](const QByteArray &text, int flush) {
        QByteArray out;
        deflater.write(text, flush, out);
        out.squeeze();
        result.pieces.append(out);
        result.crc = combined(result.crc, crcOf(text), text.size());
        result.size += text.size();
    };
    const auto written = [&](const Segment &segment, qsizetype firstPiece) {
        for (qsizetype piece = firstPiece; piece < segment.pieces; ++piece) {
            if (!m_pieces.at(piece).isEmpty())
                result.pieces.append(m_pieces.at(piece));
        }
        result.crc = combined(result.crc, segment.crc, segment.size);
        result.size += segment.size;
    };

    deflated(before, Z_FULL_FLUSH);
    qsizetype piece = 0;
    for (const Segment &segment : m_segments) {
        written(segment, piece);
        piece = segment.pieces;
        deflated(OdfXml::serializeNode(segment.kept), Z_FULL_FLUSH);
    }
    Segment last = m_open;
    last.pieces = m_pieces.size();
    written(last, piece);
    deflated(after, Z_FINISH);
    return result;
}
