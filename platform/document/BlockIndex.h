#pragma once

#include "platform/document/TextRange.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// The top-level blocks of a document's main text, in order, with each
// block's text (its paragraphs joined by a separator) kept for searching
// until the block changes. Positions and ranges are those of TextPosition.
class BlockIndex
{
public:
    struct BlockText
    {
        QString text;
        // Case-folded, of the same length.
        QString folded;
        std::vector<int> starts;
        std::vector<pugi::xml_node> paragraphs;
    };

    // Indexes the blocks of office:text, declarations left out.
    void attach(pugi::xml_node body);

    int count() const { return int(m_blocks.size()); }
    pugi::xml_node block(int index) const { return m_blocks[index]; }
    const BlockText &text(int block) const;

    // The block boundary a position stands for; throws DocumentError inside
    // a paragraph or outside the document.
    int boundary(const TextPosition &position) const;

    // Records blocks inserted into the body before block `at`.
    void insert(int at, const std::vector<pugi::xml_node> &blocks);
    // Forgets a block moved out of the body's top level.
    void erase(int block);

    std::optional<TextRange> find(
        const TextRange &within, const TextPosition &from, const QString &text) const;
    // Replaces a range found by find() by the value; returns the range of
    // the inserted value.
    TextRange replace(const TextRange &found, const QString &value);
    QStringList paragraphTexts() const;

private:
    std::vector<pugi::xml_node> m_blocks;
    // Computed on first search, dropped when the block changes.
    mutable std::vector<std::unique_ptr<BlockText>> m_texts;
};
