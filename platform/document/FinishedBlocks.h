#pragma once

#include "platform/document/PackageWriter.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <pugixml.hpp>
#include <vector>

// Blocks of a document's main text that are finished and out of its tree:
// serialised and deflated in memory as each is written out, so that a
// document of many letters written once holds only the compressed text of
// those done. Elements that still change until the document is saved (a
// letter's first paragraph, which is given its page headers' values then)
// are kept as nodes of this object's own tree and serialised only when the
// text is put together.
class FinishedBlocks
{
public:
    FinishedBlocks();
    ~FinishedBlocks();
    FinishedBlocks(const FinishedBlocks &) = delete;
    FinishedBlocks &operator=(const FinishedBlocks &) = delete;

    bool isEmpty() const { return m_written == 0; }
    // The name of an empty element that marks where the blocks written out
    // go: nothing else in a document prints as `<name/>`.
    const QByteArray &placeholder() const { return m_placeholder; }

    // Writes the block out after those before it and removes it from its
    // parent. Each element of `kept` (inside the block, in document order,
    // none inside another) moves into this object's tree instead; returns
    // where each went, in order.
    std::vector<pugi::xml_node> writeOut(pugi::xml_node block, const std::vector<pugi::xml_node> &kept);

    // `before`, every block written out in order, then `after`, as one
    // deflated text. Valid while this object lives and writes nothing more.
    PackageWriter::Deflated compose(const QByteArray &before, const QByteArray &after) const;

private:
    class Deflater;
    // Text written out up to a kept element (or to the end, without one).
    struct Segment
    {
        qsizetype pieces = 0; // deflated pieces from the start up to its end
        qint64 size = 0;
        quint32 crc = 0;
        pugi::xml_node kept;
    };

    void write(const QByteArray &text);
    void endSegment(pugi::xml_node kept);

    std::unique_ptr<Deflater> m_deflater;
    QList<QByteArray> m_pieces;
    std::vector<Segment> m_segments;
    Segment m_open;
    qint64 m_written = 0;
    pugi::xml_document m_kept;
    QByteArray m_placeholder;
};
