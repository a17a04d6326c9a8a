#include "platform/document/ParagraphText.h"

#include "platform/document/OdfXml.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <deque>

namespace {

bool isXmlBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Elements whose content is part of the paragraph's own text.
bool isWalkedThrough(const char *name)
{
    static const char *const names[]
        = { "text:span", "text:a", "text:meta", "text:meta-field", "text:ruby", "text:ruby-base" };
    for (const char *n : names) {
        if (std::strcmp(name, n) == 0)
            return true;
    }
    return false;
}

// Marks and hints that take no place in the text.
bool takesNoPlace(const char *name)
{
    static const char *const names[] = {
        "text:bookmark",
        "text:bookmark-start",
        "text:bookmark-end",
        "text:reference-mark",
        "text:reference-mark-start",
        "text:reference-mark-end",
        "text:soft-page-break",
        "office:annotation-end",
        "text:change",
        "text:change-start",
        "text:change-end",
        "text:toc-mark",
        "text:toc-mark-start",
        "text:toc-mark-end",
        "text:alphabetical-index-mark",
        "text:alphabetical-index-mark-start",
        "text:alphabetical-index-mark-end",
        "text:user-index-mark",
        "text:user-index-mark-start",
        "text:user-index-mark-end",
        "text:ruby-text",
        "text:number",
    };
    for (const char *n : names) {
        if (std::strcmp(name, n) == 0)
            return true;
    }
    return false;
}

void setText(pugi::xml_node node, const QString &text)
{
    node.set_value(text.toUtf8().constData());
}

} // namespace

ParagraphText::ParagraphText(pugi::xml_node paragraph)
    : ParagraphText(paragraph, true)
{
}

ParagraphText::ParagraphText(pugi::xml_node paragraph, bool withPieces)
    : m_paragraph(paragraph)
    , m_withPieces(withPieces)
{
    walk(paragraph);
}

QString ParagraphText::plainText(pugi::xml_node paragraph)
{
    return ParagraphText(paragraph, false).m_text;
}

void ParagraphText::walk(const pugi::xml_node &parent)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            appendCharacterData(child);
            continue;
        }
        if (type != pugi::node_element)
            continue;
        const char *name = child.name();
        if (std::strcmp(name, "text:s") == 0)
            appendElement(Piece::Kind::Spaces, child, std::max(1, child.attribute("text:c").as_int(1)), u' ');
        else if (std::strcmp(name, "text:tab") == 0)
            appendElement(Piece::Kind::Tab, child, 1, u'\t');
        else if (std::strcmp(name, "text:line-break") == 0)
            appendElement(Piece::Kind::LineBreak, child, 1, u'\n');
        else if (isWalkedThrough(name))
            walk(child);
        else if (!takesNoPlace(name))
            appendElement(Piece::Kind::Object, child, 1, ObjectCharacter);
    }
}

void ParagraphText::appendCharacterData(const pugi::xml_node &node)
{
    const QString data = QString::fromUtf8(node.value());
    const qsizetype start = m_text.size();
    m_text.resize(start + data.size());
    QChar *out = m_text.data() + start;
    qsizetype length = 0;
    Piece piece { Piece::Kind::Text, node, int(start), 0, {}, {} };
    if (m_withPieces)
        piece.offsets.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        if (isXmlBlank(c)) {
            // A run of blanks shows as one; none at the start of a paragraph.
            if (m_afterBlank)
                continue;
            out[length++] = u' ';
            m_afterBlank = true;
        } else {
            out[length++] = c;
            m_afterBlank = false;
        }
        if (m_withPieces)
            piece.offsets.push_back(int(i));
    }
    m_text.truncate(start + length);
    if (m_withPieces) {
        piece.length = int(length);
        piece.nodeText = data;
        m_pieces.push_back(std::move(piece));
    }
}

void ParagraphText::appendElement(Piece::Kind kind, const pugi::xml_node &node, int count, char16_t character)
{
    if (m_withPieces)
        m_pieces.push_back({ kind, node, int(m_text.size()), count, {}, {} });
    m_text += QString(count, QChar(character));
    m_afterBlank = false;
}

int ParagraphText::pieceAt(int position) const
{
    // The last piece with characters that starts at or before the position.
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
        [](int value, const Piece &piece) { return value < piece.start; });
    while (it != m_pieces.begin()) {
        --it;
        if (it->length > 0)
            return position < it->start + it->length ? int(it - m_pieces.begin()) : -1;
    }
    return -1;
}

// Text nodes edited from right to left: each keeps its value as it was
// read, how much of that still stands at its start, and what follows that
// now (in reverse). A node's value is written once, at the end, so that many
// edits in one long node cost no more than the node's length.
class ParagraphText::NodeTexts
{
public:
    // Each offset is in the node's value as read, at or before the place of
    // the edit made before (to the right).
    void remove(pugi::xml_node node, int from, int to)
    {
        Entry &entry = this->entry(node);
        keepFrom(entry, to);
        entry.standing = from;
    }
    void insert(pugi::xml_node node, int at, const QString &text)
    {
        Entry &entry = this->entry(node);
        keepFrom(entry, at);
        entry.tail.push_back(text);
        entry.standing = at;
    }
    // Cuts the node at the offset and returns what follows it.
    QString takeAfter(pugi::xml_node node, int at)
    {
        Entry &entry = this->entry(node);
        keepFrom(entry, at);
        entry.standing = at;
        QString taken = joined(entry.tail);
        entry.tail.clear();
        return taken;
    }
    // The XML blanks at the offset in the node's value as read, up to the
    // place of the edit made before.
    int blanksAt(pugi::xml_node node, int at)
    {
        const Entry &entry = this->entry(node);
        int end = at;
        while (end < entry.standing && isXmlBlank(entry.original.at(end)))
            ++end;
        return end - at;
    }
    void clear(pugi::xml_node node)
    {
        Entry &entry = this->entry(node);
        entry.tail.clear();
        entry.standing = 0;
    }
    void write()
    {
        for (Entry &entry : m_entries) {
            entry.tail.push_back(entry.original.left(entry.standing));
            setText(entry.node, joined(entry.tail));
        }
    }

private:
    struct Entry
    {
        pugi::xml_node node;
        QString original;
        int standing;
        std::vector<QString> tail;
    };

    Entry &entry(pugi::xml_node node)
    {
        const auto found = m_index.constFind(node.internal_object());
        if (found != m_index.constEnd())
            return m_entries[*found];
        QString original = QString::fromUtf8(node.value());
        const int size = int(original.size());
        m_index.insert(node.internal_object(), m_entries.size());
        m_entries.push_back({ node, std::move(original), size, {} });
        return m_entries.back();
    }
    static void keepFrom(Entry &entry, int offset)
    {
        Q_ASSERT(offset <= entry.standing);
        if (offset < entry.standing)
            entry.tail.push_back(entry.original.mid(offset, entry.standing - offset));
    }
    static QString joined(const std::vector<QString> &reversed)
    {
        qsizetype size = 0;
        for (const QString &part : reversed)
            size += part.size();
        QString text;
        text.reserve(size);
        for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
            text += *it;
        return text;
    }

    std::deque<Entry> m_entries;
    QHash<pugi::xml_node_struct *, size_t> m_index;
};

void ParagraphText::replace(int from, int length, const ValueText &value)
{
    replace(std::vector<Edit> { { from, length, value } });
}

void ParagraphText::replace(const std::vector<Edit> &requested)
{
    Q_ASSERT(m_withPieces);
    if (splitSpaces(requested)) {
        ParagraphText(m_paragraph).replace(requested);
        return;
    }
    std::vector<const Edit *> edits;
    for (const Edit &edit : requested) {
        if (edit.length > 0 && edit.from + edit.length <= m_text.size() && pieceAt(edit.from) >= 0)
            edits.push_back(&edit);
    }
    if (edits.empty())
        return;

    // What each edit leaves before itself is known from left to right: the
    // text as read, or what the edit before it left there.
    std::vector<Spot> blanks(edits.size());
    std::vector<bool> atCollapsingPlace(edits.size());
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &edit = *edits[i];
        bool collapses;
        if (edit.from == 0) {
            collapses = true;
        } else if (i > 0 && edits[i - 1]->from + edits[i - 1]->length == edit.from) {
            // A value never ends with a blank in a text node.
            collapses = edits[i - 1]->value.length() == 0 && atCollapsingPlace[i - 1];
        } else if (i > 0 && blanks[i - 1].node
            && edits[i - 1]->from + edits[i - 1]->length == edit.from - 1) {
            // The blank before it is written as text:s by the edit before.
            collapses = false;
        } else {
            collapses = m_text.at(edit.from - 1) == u' '
                && m_pieces[pieceAt(edit.from - 1)].kind == Piece::Kind::Text;
        }
        atCollapsingPlace[i] = collapses;
        blanks[i] = blankLeftAlone(edit, collapses);
    }

    // From right to left, the pieces read stay true for what is left to do.
    NodeTexts texts;
    for (size_t i = edits.size(); i-- > 0;) {
        const Edit &edit = *edits[i];
        const int first = pieceAt(edit.from);
        const Spot insertion = insertionPoint(first, edit.from);
        if (blanks[i].node)
            writeBlankAsSpace(blanks[i], texts);
        removeText(first, edit.from, edit.from + edit.length, texts);
        insertValue(insertion, edit.value, texts);
    }
    texts.write();
    removeEmptied(m_paragraph);
}

bool ParagraphText::splitSpaces(const std::vector<Edit> &edits)
{
    // Blanks written as one text:s are split so a value goes exactly where
    // the first replaced blank is; from right to left, so each split leaves
    // the pieces to its left true.
    bool split = false;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        const int piece = pieceAt(it->from);
        if (piece < 0 || it->length <= 0)
            continue;
        Piece &spaces = m_pieces[piece];
        if (spaces.kind != Piece::Kind::Spaces || it->from <= spaces.start)
            continue;
        const int before = it->from - spaces.start;
        const int after = spaces.length - before;
        if (before > 1)
            spaces.node.attribute("text:c").set_value(before);
        else
            spaces.node.remove_attribute("text:c");
        pugi::xml_node rest = spaces.node.parent().insert_child_after(pugi::node_element, spaces.node);
        rest.set_name("text:s");
        if (after > 1)
            rest.append_attribute("text:c").set_value(after);
        spaces.length = before;
        split = true;
    }
    return split;
}

ParagraphText::Spot ParagraphText::insertionPoint(int piece, int position) const
{
    const Piece &first = m_pieces[piece];
    if (first.kind == Piece::Kind::Text)
        return { first.node, first.offsets[position - first.start] };
    return { first.node.parent().insert_child_before(pugi::node_pcdata, first.node), 0 };
}

ParagraphText::Spot ParagraphText::blankLeftAlone(const Edit &edit, bool afterCollapsingPlace) const
{
    // Removing the text without putting anything in its place can leave a
    // blank after a blank, or at the start of the paragraph, where it would
    // no longer show: it is written as text:s then.
    const int end = edit.from + edit.length;
    if (edit.value.length() != 0 || end >= m_text.size() || m_text.at(end) != u' ' || !afterCollapsingPlace)
        return {};
    const Piece &next = m_pieces[pieceAt(end)];
    if (next.kind != Piece::Kind::Text)
        return {};
    return { next.node, next.offsets[end - next.start] };
}

void ParagraphText::removeText(int first, int from, int end, NodeTexts &texts)
{
    const auto after = std::lower_bound(m_pieces.begin(), m_pieces.end(), end,
        [](const Piece &piece, int value) { return piece.start < value; });
    for (int i = int(after - m_pieces.begin()) - 1; i >= first; --i) {
        Piece &piece = m_pieces[i];
        if (piece.length == 0) {
            // Blanks hidden inside the replaced text would show again.
            if (piece.start > from && piece.start < end)
                texts.clear(piece.node);
            continue;
        }
        const int s = std::max(from, piece.start) - piece.start;
        const int e = std::min(end, piece.start + piece.length) - piece.start;
        if (e <= s)
            continue;
        switch (piece.kind) {
        case Piece::Kind::Text: {
            const int a = piece.offsets[s];
            const int b = e < piece.length ? piece.offsets[e] : int(piece.nodeText.size());
            texts.remove(piece.node, a, b);
            break;
        }
        case Piece::Kind::Spaces: {
            const int left = piece.length - (e - s);
            if (left > 1) {
                piece.node.attribute("text:c").set_value(left);
            } else if (left == 1) {
                piece.node.remove_attribute("text:c");
            } else {
                piece.node.parent().remove_child(piece.node);
            }
            break;
        }
        case Piece::Kind::Tab:
        case Piece::Kind::LineBreak:
        case Piece::Kind::Object:
            piece.node.parent().remove_child(piece.node);
            break;
        }
    }
}

void ParagraphText::insertValue(const Spot &at, const ValueText &value, NodeTexts &texts)
{
    if (value.isPlain()) {
        texts.insert(at.node, at.offset, value.parts().empty() ? QString() : value.parts().front().text);
        return;
    }
    const QString suffix = texts.takeAfter(at.node, at.offset);
    pugi::xml_node parent = at.node.parent();
    pugi::xml_node after = at.node;
    for (const ValueText::Part &part : value.parts())
        after = ValueText::insert(parent, after, part);
    if (!suffix.isEmpty())
        setText(parent.insert_child_after(pugi::node_pcdata, after), suffix);
}

void ParagraphText::writeBlankAsSpace(const Spot &blank, NodeTexts &texts)
{
    const int runEnd = texts.blanksAt(blank.node, blank.offset);
    const QString text = texts.takeAfter(blank.node, blank.offset);
    pugi::xml_node parent = blank.node.parent();
    pugi::xml_node space = parent.insert_child_after(pugi::node_element, blank.node);
    space.set_name("text:s");
    if (runEnd < text.size())
        setText(parent.insert_child_after(pugi::node_pcdata, space), text.mid(runEnd));
}

bool ParagraphText::removeEmptied(pugi::xml_node node)
{
    // Emptied text nodes go, then every span or link left without content.
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata) {
            if (*child.value() == '\0')
                node.remove_child(child);
        } else if (child.type() == pugi::node_element && isWalkedThrough(child.name())
            && removeEmptied(child)) {
            node.remove_child(child);
        }
        child = next;
    }
    return (OdfXml::is(node, "text:span") || OdfXml::is(node, "text:a")) && !node.first_child();
}
