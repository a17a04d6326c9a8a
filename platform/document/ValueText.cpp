/*
 * Splits a string into an ordered list of parts that can be written into an XML paragraph without
 * losing tabs, line breaks or blanks. The constructor works in two passes: the first normalises
 * line ends and drops characters, the second cuts the result into parts through appendText and
 * appendElement, which also add up the length. A caller then walks the parts and hands them one by
 * one to the static insert, which turns each into a pugixml node.
 */
#include "platform/document/ValueText.h"

namespace {

bool isDropped(QChar c)
{
    // Control characters and the two non-characters XML 1.0 forbids.
    return c.category() == QChar::Other_Control || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF;
}

} // namespace

ValueText::ValueText(const QString &value)
{
    // Drop what cannot be carried first, so that blanks around a dropped
    // character still count as neighbours.
    QString clean;
    clean.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A surrogate pair is copied as a unit, with ++i consuming its second half. An unpaired
        // half matches none of the branches and is dropped.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += value.at(++i);
        } else if (c == u'\r') {
            // CR LF, and a lone CR, end a line.
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            clean += u'\n';
        } else if (c == u'\t' || c == u'\n') {
            // Tab and line feed are control characters too, so they have to be matched before
            // isDropped is asked.
            clean += c;
        } else if (!c.isSurrogate() && !isDropped(c)) {
            clean += c;
        }
    }

    QString text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c == u'\t' || c == u'\n') {
            appendText(text);
            text.clear();
            appendElement(c == u'\t' ? Part::Kind::Tab : Part::Kind::LineBreak, 1);
        } else if (c == u' ') {
            // Measures the whole run of blanks. "a b" stays one text part, "a  b" becomes text, a
            // run of two and text, and the blank in "a\t b" becomes an element because it follows
            // a tab.
            qsizetype end = i;
            while (end < clean.size() && clean.at(end) == u' ')
                ++end;
            const int run = int(end - i);
            // A single blank between two other characters survives as it is;
            // leading, trailing and repeated blanks would be collapsed.
            const bool inner = run == 1 && i > 0 && end < clean.size() && clean.at(i - 1) != u'\t'
                && clean.at(i - 1) != u'\n' && clean.at(end) != u'\t' && clean.at(end) != u'\n';
            if (inner) {
                text += c;
            } else {
                appendText(text);
                text.clear();
                appendElement(Part::Kind::Spaces, run);
            }
            // The loop's own ++i then lands on the first character after the run.
            i = end - 1;
        } else {
            text += c;
        }
    }
    appendText(text);
}

bool ValueText::isPlain() const
{
    return m_parts.empty() || (m_parts.size() == 1 && m_parts.front().kind == Part::Kind::Text);
}

void ValueText::appendText(const QString &text)
{
    // Two separators in a row, or one at either end, leave nothing collected between them, and no
    // empty part is stored.
    if (text.isEmpty())
        return;
    m_parts.push_back({ Part::Kind::Text, text, 1 });
    // Counts UTF-16 units, so a surrogate pair adds 2.
    m_length += int(text.size());
}

void ValueText::appendElement(Part::Kind kind, int count)
{
    m_parts.push_back({ kind, QString(), count });
    m_length += count;
}

pugi::xml_node ValueText::insert(pugi::xml_node parent, pugi::xml_node after, const Part &part)
{
    // To keep the order of several parts, pass each returned node as `after` for the next.
    // Repeating the same `after` would reverse them.
    const auto add = [&](pugi::xml_node_type type) {
        return after ? parent.insert_child_after(type, after) : parent.append_child(type);
    };
    pugi::xml_node node;
    switch (part.kind) {
    case Part::Kind::Text:
        node = add(pugi::node_pcdata);
        node.set_value(part.text.toUtf8().constData());
        break;
    case Part::Kind::Spaces:
        node = add(pugi::node_element);
        node.set_name("text:s");
        // A missing text:c stands for one blank in ODF, so it is written from two upwards.
        if (part.count > 1)
            node.append_attribute("text:c").set_value(part.count);
        break;
    case Part::Kind::Tab:
        node = add(pugi::node_element);
        node.set_name("text:tab");
        break;
    case Part::Kind::LineBreak:
        node = add(pugi::node_element);
        node.set_name("text:line-break");
        break;
    }
    return node;
}
