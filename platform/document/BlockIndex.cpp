/*
 * Keeps a searchable copy of each block's text beside the XML nodes it came from, and turns
 * offsets in that text into edits of the nodes. indexedText() reads a text on demand, find()
 * searches it, and replace() only queues an edit; settle() later writes the queue into the nodes
 * and brings the kept text in line. While edits are queued the kept text is still the old one, so
 * offsets are corrected by the queue's shift. insert(), erase() and attaching a text to a block
 * settle first, because the queue names its block by index.
 */
#include "platform/document/BlockIndex.h"

#include "platform/document/CaseFolding.h"
#include "platform/document/DocumentError.h"
#include "platform/document/OdfXml.h"
#include "platform/document/ParagraphText.h"
#include "platform/document/ValueText.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char16_t ParagraphSeparator = 0x2029;

} // namespace

void BlockIndex::attach(pugi::xml_node body)
{
    m_blocks.clear();
    for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && !OdfXml::isPreamble(child))
            m_blocks.push_back(child);
    }
    m_texts.clear();
    m_texts.resize(m_blocks.size());
    m_searchedFrom = 0;
    m_attached.clear();
    m_attached.resize(m_blocks.size());
}

const BlockIndex::BlockText &BlockIndex::text(int block) const
{
    // Unlike indexedText(), this gives the text with the queued edits made, so its offsets are
    // those of the document as it stands.
    if (block == m_pending.block)
        settle();
    return indexedText(block);
}

void BlockIndex::settle() const
{
    if (m_pending.block < 0)
        return;
    // The queue is emptied before the work starts, so its edits are made once only.
    const Pending pending = std::exchange(m_pending, Pending());
    BlockText &text = *m_texts[pending.block];
    const pugi::xml_node node = text.paragraphs[pending.paragraph];
    ParagraphText(node).replace(pending.edits);

    // Only this paragraph's text changed: update it in the block's text.
    const int start = text.starts[pending.paragraph];
    // A paragraph ends one character before the next one starts, because of the separator: with
    // starts 0 and 6 the first spans 0 to 5. If its new text has 7 characters, delta is 2 and the
    // second start becomes 8.
    const int end = pending.paragraph + 1 < int(text.starts.size()) ? text.starts[pending.paragraph + 1] - 1
                                                                    : int(text.text.size());
    const QString updated = ParagraphText::plainText(node);
    text.text.replace(start, end - start, updated);
    text.folded.replace(start, end - start, CaseFolding::fold(updated));
    const int delta = int(updated.size()) - (end - start);
    for (size_t next = pending.paragraph + 1; next < text.starts.size(); ++next)
        text.starts[next] += delta;
}

// Gives the text as read, without the queued edits: find() and replace() correct their offsets by
// the shift themselves.
const BlockIndex::BlockText &BlockIndex::indexedText(int block) const
{
    std::unique_ptr<BlockText> &cached = m_texts[block];
    if (cached)
        return *cached;
    cached = std::make_unique<BlockText>();
    BlockText &text = *cached;
    OdfXml::collectParagraphs(m_blocks[block], text.paragraphs);
    text.mainParagraphs = int(text.paragraphs.size());
    OdfXml::collectShapeParagraphs(m_blocks[block], text.paragraphs);
    text.attachedParagraphs = int(text.paragraphs.size());
    if (const std::shared_ptr<AttachedText> &attached = m_attached[block]) {
        const std::vector<pugi::xml_node> paragraphs = attached->paragraphs();
        text.paragraphs.insert(text.paragraphs.end(), paragraphs.begin(), paragraphs.end());
    }
    for (const pugi::xml_node &paragraph : text.paragraphs) {
        // Asks for earlier starts and not for earlier text, so that an empty first paragraph still
        // gets its separator: an empty paragraph and "ab" give starts 0 and 1.
        if (!text.starts.empty())
            text.text += QChar(ParagraphSeparator);
        text.starts.push_back(int(text.text.size()));
        text.text += ParagraphText::plainText(paragraph);
    }
    text.folded = CaseFolding::fold(text.text);
    return text;
}

int BlockIndex::boundary(const TextPosition &position) const
{
    const auto invalid = [] { return DocumentError(QStringLiteral("Posizione non valida nel documento.")); };
    if (position.block < 0 || position.block > count() || position.offset < 0)
        throw invalid();
    // Offset 0 is the boundary before the block, or the end of the document when block equals
    // count(). The end of block 3's text gives 4; in a block without text both ends are offset 0,
    // and the boundary before it is taken.
    if (position.offset == 0)
        return position.block;
    settle();
    if (position.block < count() && position.offset == text(position.block).text.size())
        return position.block + 1;
    throw invalid();
}

void BlockIndex::insert(int at, const std::vector<pugi::xml_node> &blocks)
{
    settle();
    // Blocks appended at the end (the next letter of a run) are what gets
    // searched from now on: the texts kept for those before them go, so a
    // document of many letters keeps only its latest ones twice. Searched
    // again, a text is read again.
    if (at == count()) {
        // With ten blocks kept and five appended at 10, texts 0 to 9 go, and the next append
        // starts dropping at 10.
        for (int block = std::min(m_searchedFrom, at); block < at; ++block)
            m_texts[block].reset();
        m_searchedFrom = at;
    } else {
        // Blocks change their indexes here, so the next append has to go through the texts from 0
        // again.
        m_searchedFrom = 0;
    }
    m_blocks.insert(m_blocks.begin() + at, blocks.begin(), blocks.end());
    m_texts.resize(m_texts.size() + blocks.size());
    // The texts are held by unique pointers, so they are moved and not copied. The gap left for
    // the new blocks holds null, which makes indexedText() read them on first use.
    std::move_backward(m_texts.begin() + at, m_texts.end() - blocks.size(), m_texts.end());
    m_attached.insert(m_attached.begin() + at, blocks.size(), nullptr);
}

void BlockIndex::erase(int block)
{
    settle();
    m_blocks.erase(m_blocks.begin() + block);
    m_searchedFrom = 0;
    m_texts.erase(m_texts.begin() + block);
    m_attached.erase(m_attached.begin() + block);
}

void BlockIndex::forgetTexts()
{
    settle();
    for (std::unique_ptr<BlockText> &text : m_texts)
        text.reset();
}

void BlockIndex::attach(int block, std::shared_ptr<AttachedText> text)
{
    settle();
    m_attached[block] = std::move(text);
    m_texts[block].reset();
}

std::optional<TextRange> BlockIndex::find(
    const TextRange &within, const TextPosition &from, const QString &text) const
{
    // Without a separator in the searched text, a match lies within a single paragraph, which
    // replace() relies on.
    if (text.isEmpty() || text.contains(QChar(ParagraphSeparator))
        || text.contains(QChar(ParagraphText::ObjectCharacter)))
        return std::nullopt;
    const TextPosition start = std::max({ within.start(), from, TextPosition { 0, 0 } });
    const TextPosition end = within.end();
    const QString folded = CaseFolding::fold(text);
    for (int block = start.block; block < count() && block <= end.block; ++block) {
        const int offset = block == start.block ? start.offset : 0;
        // The gathered replacements hold nothing after the last of them:
        // searching on from there needs the text as read, moved by their shift.
        int shift = 0;
        if (block == m_pending.block) {
            // Offsets come in as they are after the queued edits. In "xx yy" with "xx" replaced by
            // "abcd", end is 2 and shift is 2: a search from 4 starts at 2 in the text as read,
            // finds "yy" at 3 and reports 5. A search from below 4 would meet changed text, so the
            // edits are made first.
            if (offset < m_pending.end + m_pending.shift)
                settle();
            else
                shift = m_pending.shift;
        }
        const BlockText &blockText = indexedText(block);
        if (offset - shift > blockText.text.size())
            continue;
        const qsizetype foundAsRead = blockText.folded.indexOf(folded, offset - shift);
        if (foundAsRead < 0)
            continue;
        const qsizetype found = foundAsRead + shift;
        const TextPosition foundEnd { block, int(found + text.size()) };
        // Any later match would end further on still, so the search can stop here.
        if (end < foundEnd)
            return std::nullopt;
        return TextRange({ block, int(found) }, foundEnd);
    }
    return std::nullopt;
}

TextRange BlockIndex::replace(const TextRange &found, const QString &value)
{
    const int block = found.start().block;
    // The queue takes only edits further right in the same block; for any other the offsets must
    // first be those of the settled text.
    if (m_pending.block >= 0
        && (block != m_pending.block || found.start().offset < m_pending.next + m_pending.shift))
        settle();
    const BlockText &text = indexedText(block);
    const int shift = m_pending.block >= 0 ? m_pending.shift : 0;
    const int from = found.start().offset - shift;
    const int length = found.end().offset - found.start().offset;
    // Picks the last paragraph starting at or before the offset: with starts 0 and 6, offsets 6
    // and 7 both give paragraph 1.
    const auto after = std::upper_bound(text.starts.begin(), text.starts.end(), from);
    int paragraph = int(after - text.starts.begin()) - 1;
    if (m_pending.block >= 0 && paragraph != m_pending.paragraph) {
        // One queue serves one paragraph. Once settled it is empty, so the repeated call works out
        // its offsets anew and does not come back here.
        settle();
        return replace(found, value);
    }

    // Attached paragraphs may be shared until changed: the change goes to
    // the block's own copy.
    if (paragraph >= text.attachedParagraphs)
        m_texts[block]->paragraphs[paragraph]
            = m_attached[block]->writable(paragraph - text.attachedParagraphs);

    ParagraphText::Edit edit { from - text.starts[paragraph], length, ValueText(value) };
    const int inserted = edit.value.length();
    // An edit that empties its place may write the blank after it anew:
    // the next one starts after that blank.
    const int end = from + length;
    // Removing "X" from "a X b" gives end 3 and, with the blank at 3, next 4.
    const bool blankAfter = inserted == 0 && end < text.text.size() && text.text.at(end) == u' ';
    m_pending.block = block;
    m_pending.paragraph = paragraph;
    m_pending.shift += inserted - length;
    m_pending.end = end;
    m_pending.next = end + (blankAfter ? 1 : 0);
    m_pending.edits.push_back(std::move(edit));
    // This range counts in the document's current offsets, so its end can serve as the start of
    // the next find().
    return TextRange(found.start(), { block, found.start().offset + inserted });
}

QStringList BlockIndex::paragraphTexts() const
{
    settle();
    QStringList texts;
    for (int block = 0; block < count(); ++block) {
        const BlockText &blockText = text(block);
        // Texts of shapes and attached paragraphs come after the main ones and are left out.
        for (int i = 0; i < blockText.mainParagraphs; ++i)
            texts.append(ParagraphText::plainText(blockText.paragraphs[i])
                             .remove(QChar(ParagraphText::ObjectCharacter)));
    }
    return texts;
}
