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
// text is read back.
class FinishedBlocks
{
public:
    FinishedBlocks();
    ~FinishedBlocks();
    FinishedBlocks(const FinishedBlocks &) = delete;
    FinishedBlocks &operator=(const FinishedBlocks &) = delete;

    bool isEmpty() const { return m_size == 0 && m_kept.empty(); }
    // The name of an empty element that marks a place in a document:
    // nothing else in it prints as `<name/>`.
    const QByteArray &placeholder() const { return m_placeholder; }

    // Writes the block out after those before it and removes it from its
    // parent. Each element of `kept` (inside the block or the block itself,
    // in document order, none inside another) moves into this object's tree
    // instead; returns where each went, in order.
    std::vector<pugi::xml_node> writeOut(pugi::xml_node block, const std::vector<pugi::xml_node> &kept);

    // `before`, every block written out in order (the kept elements as they
    // are now), then `after`, for the package to deflate as it reads. The
    // stream reads this object, which must outlive it and write nothing
    // more meanwhile. Throws DocumentError.
    std::shared_ptr<PackageWriter::Stream> text(const QByteArray &before, const QByteArray &after);

private:
    class Deflater;
    class Reader;
    // A kept element and where it goes in the text written out.
    struct Kept
    {
        qint64 offset;
        pugi::xml_node element;
    };

    void write(const char *data, qsizetype size);

    std::unique_ptr<Deflater> m_deflater;
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
    std::vector<Kept> m_kept;
    pugi::xml_document m_keptDocument;
    QByteArray m_placeholder;
};
