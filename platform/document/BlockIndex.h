#pragma once

#include "platform/document/AttachedText.h"
#include "platform/document/ParagraphText.h"
#include "platform/document/TextRange.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// The top-level blocks of a document's main text, in order, with each
// block's text kept for searching until the block changes or blocks are
// appended after it (a run searches only the letter it has just added): its paragraphs,
// then those of its frames, text boxes and shapes, then the paragraphs
// attached to it (see AttachedText), joined by a separator. Positions and
// ranges are those of TextPosition.
//
// Replacements that run from left to right through one paragraph (every
// occurrence of a marker, one after the other) are gathered and made in
// one pass over the paragraph when anything else needs it: many markers in
// one paragraph then cost time linear in its length.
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
        // The first ones are the block's main text; then come its shapes'.
        int mainParagraphs = 0;
        // Where the attached paragraphs start.
        int attachedParagraphs = 0;
    };

    // Indexes the blocks of office:text, declarations left out.
    void attach(pugi::xml_node body);

    int count() const { return int(m_blocks.size()); }
    pugi::xml_node block(int index) const
    {
        settle();
        return m_blocks[index];
    }
    const BlockText &text(int block) const;
    // Makes the gathered replacements in the document.
    void settle() const;

    // The block boundary a position stands for; throws DocumentError inside
    // a paragraph or outside the document.
    int boundary(const TextPosition &position) const;

    // Records blocks inserted into the body before block `at`.
    void insert(int at, const std::vector<pugi::xml_node> &blocks);
    // Forgets a block moved out of the body's top level.
    void erase(int block);
    // Reads every block's text again when next searched.
    void forgetTexts();
    // Searches `text` with the block from now on, after its own text.
    void attach(int block, std::shared_ptr<AttachedText> text);

    std::optional<TextRange> find(
        const TextRange &within, const TextPosition &from, const QString &text) const;
    // Replaces a range found by find() by the value; returns the range of
    // the inserted value.
    TextRange replace(const TextRange &found, const QString &value);
    QStringList paragraphTexts() const;

private:
    // Replacements gathered in one paragraph, in its text as it was read.
    struct Pending
    {
        int block = -1;
        int paragraph = -1;
        // Characters the replacements added to the block's text.
        int shift = 0;
        // The end of the last replacement in the block's text as read: the
        // text after it is still as read.
        int end = 0;
        // Where the next replacement may start, in the text as read.
        int next = 0;
        std::vector<ParagraphText::Edit> edits;
    };

    const BlockText &indexedText(int block) const;

    std::vector<pugi::xml_node> m_blocks;
    mutable Pending m_pending;
    // Computed on first search, dropped when the block changes or blocks
    // are appended after it.
    mutable std::vector<std::unique_ptr<BlockText>> m_texts;
    // Texts before this block are dropped already.
    int m_searchedFrom = 0;
    std::vector<std::shared_ptr<AttachedText>> m_attached;
};
