/*
 * Turns blocks into one long raw deflate stream held in pieces, and plays it back with the kept
 * elements spliced in at their places. writeOut() swaps kept elements for marks, serialises the
 * block and deflates the stretches between the marks; text() flushes and hands the pieces to a
 * Reader. Both sides count in uncompressed bytes: m_size at the time of writing becomes a kept
 * element's offset, which the Reader compares with what it has inflated so far.
 */
#include "platform/document/FinishedBlocks.h"

#include "platform/document/DocumentError.h"
#include "platform/document/OdfXml.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

// Fastest: the text is read back once, and a run's letters are alike.
constexpr int DeflateLevel = 1;
// Deflated text is kept in pieces of about this size: none is ever copied
// whole to grow.
constexpr qsizetype PieceSize = 1 << 20;
constexpr qsizetype OutputStep = 64 * 1024;

DocumentError cannotCompress()
{
    return DocumentError(QStringLiteral("Memoria insufficiente per comporre il documento."));
}

} // namespace

class FinishedBlocks::Deflater
{
public:
    Deflater()
    {
        // Negative window bits ask for raw deflate, without zlib header or checksum. The Reader
        // must set up inflate the same way, or it would look for a header that is not there.
        if (deflateInit2(&m_stream, DeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw cannotCompress();
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Appends the output to the last of `pieces`, starting another once it
    // is full.
    void write(const char *data, qsizetype size, int flush, QList<QByteArray> &pieces)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(size);
        // A full buffer may mean zlib still holds output, so it is called again until room is left
        // over: 150 KiB of output takes rounds of 64, 64 and 22 KiB.
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
            m_stream.avail_out = uInt(m_buffer.size());
            ::deflate(&m_stream, flush);
            pieces.last().append(m_buffer.constData(), m_buffer.size() - qsizetype(m_stream.avail_out));
            // A piece ends at the first append that brings it to 1 MiB, so it stays below 1 MiB
            // plus 64 KiB. The new empty piece keeps last() valid for the next append.
            if (pieces.last().size() >= PieceSize) {
                pieces.last().squeeze();
                pieces.append(QByteArray());
            }
        } while (m_stream.avail_out == 0);
    }

private:
    z_stream m_stream {};
    QByteArray m_buffer = QByteArray(OutputStep, Qt::Uninitialized);
};

// The text inflated again, the kept elements serialised into it.
class FinishedBlocks::Reader final : public PackageWriter::Stream
{
public:
    Reader(const FinishedBlocks &blocks, QByteArray before, QByteArray after)
        : m_blocks(blocks)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
        // Kept elements are serialised here, so changes made to them once the Reader exists do not
        // show. Ends are cumulative: elements of 40 and 25 bytes give 40 and 65, and the second
        // spans 40 to 65.
        for (const Kept &kept : blocks.m_kept) {
            m_keptEnds.push_back(m_keptText.size());
            m_keptText += OdfXml::serializeNode(kept.element);
            m_keptEnds.back() = m_keptText.size();
        }
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            throw cannotCompress();
    }
    ~Reader() override { inflateEnd(&m_stream); }

    qint64 size() const override
    {
        return m_before.size() + m_blocks.m_size + m_keptText.size() + m_after.size();
    }

    void open() override
    {
        inflateReset(&m_stream);
        m_stream.avail_in = 0;
        m_piece = 0;
        m_inflated = 0;
        m_nextKept = 0;
        m_part = Part::Before;
        m_offset = 0;
    }

    // Runs Before, then Letters and Kept in turn, then After. Positions live in members, so a part
    // cut off by a full buffer goes on at the next call. Returns 0 once all has been read, -1 when
    // the deflated text gives out early.
    qint64 read(char *data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length && m_part != Part::End) {
            switch (m_part) {
            case Part::Before:
                done += copy(m_before, 0, m_before.size(), data + done, length - done, Part::Letters);
                break;
            case Part::Kept: {
                const qsizetype start = m_nextKept == 0 ? 0 : m_keptEnds[m_nextKept - 1];
                done += copy(
                    m_keptText, start, m_keptEnds[m_nextKept], data + done, length - done, Part::Letters);
                // copy() leaves Kept only when the whole element is out; until then the index must
                // stay, as start and end are worked out from it.
                if (m_part == Part::Letters)
                    ++m_nextKept;
                break;
            }
            case Part::Letters: {
                const std::vector<Kept> &kept = m_blocks.m_kept;
                // Offsets never decrease, so the next kept element is the only one to look at. Two
                // with the same offset follow each other, since no letters are inflated between
                // them.
                if (m_nextKept < kept.size() && kept[m_nextKept].offset == m_inflated) {
                    m_part = Part::Kept;
                    break;
                }
                // Inflating stops at the next kept element: with 60 bytes inflated, an offset of
                // 100 and room for 500, 40 are asked for.
                qint64 until = m_nextKept < kept.size() ? kept[m_nextKept].offset : m_blocks.m_size;
                if (m_inflated == until) {
                    m_part = Part::After;
                    break;
                }
                const qint64 n = inflate(data + done, std::min(length - done, until - m_inflated));
                if (n <= 0)
                    return -1;
                m_inflated += n;
                done += n;
                break;
            }
            case Part::After:
                done += copy(m_after, 0, m_after.size(), data + done, length - done, Part::End);
                break;
            case Part::End:
                break;
            }
        }
        return done;
    }

private:
    enum class Part
    {
        Before,
        Letters,
        Kept,
        After,
        End
    };

    // Copies from [start, end) of `text` on from m_offset; once all is
    // copied, goes on to `next`.
    qint64 copy(const QByteArray &text, qsizetype start, qsizetype end, char *data, qint64 length, Part next)
    {
        const qint64 n = std::min<qint64>(length, end - start - m_offset);
        std::memcpy(data, text.constData() + start + m_offset, size_t(n));
        m_offset += n;
        if (start + m_offset == end) {
            m_offset = 0;
            m_part = next;
        }
        return n;
    }

    // The pieces are one stream cut at arbitrary bytes, so each is fed in without resetting zlib.
    // Returns fewer bytes than asked when the pieces run out or zlib reports an error.
    qint64 inflate(char *data, qint64 length)
    {
        m_stream.next_out = reinterpret_cast<Bytef *>(data);
        m_stream.avail_out = uInt(length);
        while (m_stream.avail_out > 0) {
            if (m_stream.avail_in == 0) {
                if (m_piece == m_blocks.m_pieces.size())
                    break;
                const QByteArray &piece = m_blocks.m_pieces.at(m_piece++);
                m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
                m_stream.avail_in = uInt(piece.size());
            }
            const int status = ::inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_BUF_ERROR)
                break;
        }
        return length - qint64(m_stream.avail_out);
    }

    const FinishedBlocks &m_blocks;
    const QByteArray m_before;
    const QByteArray m_after;
    QByteArray m_keptText;
    std::vector<qsizetype> m_keptEnds;
    z_stream m_stream {};
    qsizetype m_piece = 0;
    qint64 m_inflated = 0;
    size_t m_nextKept = 0;
    Part m_part = Part::Before;
    qint64 m_offset = 0;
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
        moved.push_back(m_keptDocument.append_copy(block));
        m_kept.push_back({ m_size, moved.back() });
        block.parent().remove_child(block);
        return moved;
    }
    for (const pugi::xml_node &element : kept) {
        moved.push_back(m_keptDocument.append_copy(element));
        pugi::xml_node parent = element.parent();
        parent.insert_child_before(m_placeholder.constData(), element);
        parent.remove_child(element);
    }
    const QByteArray text = OdfXml::serializeNode(block);
    block.parent().remove_child(block);

    // Only a placeholder prints as this empty element: text and attribute
    // values escape '<'.
    const QByteArray mark = '<' + m_placeholder + "/>";
    // Marks are met in the order of `moved`, as the kept elements came in document order. With a
    // mark at byte 30 and m_size at 1000, 30 bytes are written, the element gets offset 1030, and
    // the search goes on behind the mark.
    qsizetype from = 0;
    for (const pugi::xml_node &element : moved) {
        const qsizetype at = text.indexOf(mark, from);
        if (at < 0)
            throw DocumentError(QStringLiteral("Errore interno nella scrittura del documento."));
        write(text.constData() + from, at - from);
        m_kept.push_back({ m_size, element });
        from = at + mark.size();
    }
    write(text.constData() + from, text.size() - from);
    return moved;
}

void FinishedBlocks::write(const char *data, qsizetype size)
{
    m_deflater->write(data, size, Z_NO_FLUSH, m_pieces);
    m_size += size;
}

// Without the flush zlib could still hold back the last letters, and the Reader would come up
// short of m_size. A sync flush does not end the stream, so writing can go on afterwards.
std::shared_ptr<PackageWriter::Stream> FinishedBlocks::text(const QByteArray &before, const QByteArray &after)
{
    // Everything written so far can be read back; more may follow.
    m_deflater->write(nullptr, 0, Z_SYNC_FLUSH, m_pieces);
    return std::make_shared<Reader>(*this, before, after);
}
