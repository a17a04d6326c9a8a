#include "platform/document/ParagraphText.h"

#include "platform/document/OdfXml.h"

#include <cstring>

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
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const Piece &piece = m_pieces[i];
        if (piece.length > 0 && position >= piece.start && position < piece.start + piece.length)
            return i;
    }
    return -1;
}

void ParagraphText::replace(int from, int length, const ValueText &value)
{
    Q_ASSERT(m_withPieces);
    const int end = from + length;
    const int first = pieceAt(from);
    if (first < 0 || length <= 0 || end > m_text.size())
        return;
    if (splitSpacesAt(first, from)) {
        ParagraphText(m_paragraph).replace(from, length, value);
        return;
    }
    Spot insertion = insertionPoint(first, from);
    Spot blank = blankLeftAlone(from, end, value);
    removeText(first, from, end, blank);
    insertValue(insertion, value, blank);
    if (blank.node)
        writeBlankAsSpace(blank);
    removeEmptied(m_paragraph);
}

bool ParagraphText::splitSpacesAt(int piece, int position)
{
    // Blanks written as one text:s are split so the value goes exactly
    // where the first replaced blank is.
    Piece &spaces = m_pieces[piece];
    if (spaces.kind != Piece::Kind::Spaces || position <= spaces.start)
        return false;
    const int before = position - spaces.start;
    const int after = spaces.length - before;
    if (before > 1)
        spaces.node.attribute("text:c").set_value(before);
    else
        spaces.node.remove_attribute("text:c");
    pugi::xml_node rest = spaces.node.parent().insert_child_after(pugi::node_element, spaces.node);
    rest.set_name("text:s");
    if (after > 1)
        rest.append_attribute("text:c").set_value(after);
    return true;
}

ParagraphText::Spot ParagraphText::insertionPoint(int piece, int position) const
{
    const Piece &first = m_pieces[piece];
    if (first.kind == Piece::Kind::Text)
        return { first.node, first.offsets[position - first.start] };
    return { first.node.parent().insert_child_before(pugi::node_pcdata, first.node), 0 };
}

ParagraphText::Spot ParagraphText::blankLeftAlone(int from, int end, const ValueText &value) const
{
    // Removing the text without putting anything in its place can leave a
    // blank after a blank, or at the start of the paragraph, where it would
    // no longer show: it is written as text:s then.
    if (value.length() != 0 || end >= m_text.size() || m_text.at(end) != u' ')
        return {};
    const Piece &next = m_pieces[pieceAt(end)];
    const bool collapses = from == 0
        || (m_text.at(from - 1) == u' ' && m_pieces[pieceAt(from - 1)].kind == Piece::Kind::Text);
    if (next.kind != Piece::Kind::Text || !collapses)
        return {};
    return { next.node, next.offsets[end - next.start] };
}

void ParagraphText::removeText(int first, int from, int end, Spot &blank)
{
    for (int i = int(m_pieces.size()) - 1; i >= first; --i) {
        Piece &piece = m_pieces[i];
        if (piece.start >= end)
            continue;
        if (piece.length == 0) {
            // Blanks hidden inside the replaced text would show again.
            if (piece.start > from && piece.start < end) {
                setText(piece.node, QString());
            }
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
            setText(piece.node, QString(piece.nodeText).remove(a, b - a));
            if (piece.node == blank.node)
                blank.offset -= b - a;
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

void ParagraphText::insertValue(const Spot &at, const ValueText &value, Spot &blank)
{
    const QString current = QString::fromUtf8(at.node.value());
    if (value.isPlain()) {
        const QString text = value.parts().empty() ? QString() : value.parts().front().text;
        setText(at.node, current.left(at.offset) + text + current.mid(at.offset));
        return;
    }
    setText(at.node, current.left(at.offset));
    pugi::xml_node parent = at.node.parent();
    pugi::xml_node after = at.node;
    for (const ValueText::Part &part : value.parts())
        after = ValueText::insert(parent, after, part);
    const QString suffix = current.mid(at.offset);
    if (!suffix.isEmpty()) {
        pugi::xml_node suffixNode = parent.insert_child_after(pugi::node_pcdata, after);
        setText(suffixNode, suffix);
        if (blank.node == at.node) {
            blank.node = suffixNode;
            blank.offset -= at.offset;
        }
    }
}

void ParagraphText::writeBlankAsSpace(const Spot &blank)
{
    const QString text = QString::fromUtf8(blank.node.value());
    int runEnd = blank.offset;
    while (runEnd < text.size() && isXmlBlank(text.at(runEnd)))
        ++runEnd;
    setText(blank.node, text.left(blank.offset));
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
