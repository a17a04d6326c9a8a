/*
 * Lets letters that share page styles show different header text through one variable per changed
 * paragraph, and gives a letter page styles of its own where that cannot work. original() keeps
 * the header paragraphs as they were, and must have run before settle() can use variables.
 * settle() compares them with what the letters changed, finds the stretch that varies, puts a
 * variable field there in the shared styles and sets each letter's value. Paragraphs are matched
 * by index: m_original, m_originalTexts, m_slots and a letter's changed paragraphs run in
 * parallel.
 */
#include "platform/document/LetterHeaderChain.h"

#include "platform/document/DocumentStyles.h"
#include "platform/document/LetterNumbering.h"
#include "platform/document/LetterPageStyle.h"
#include "platform/document/OdfXml.h"
#include "platform/document/ParagraphText.h"

#include <algorithm>

namespace {

// Where the variable goes while the paragraph is rewritten: a character
// of the private use area, which no prototype holds.
constexpr char16_t Placeholder = 0xE000;

// A value a variable shows as the paragraph would: plain characters.
bool showsAsVariable(const QString &value)
{
    // ValueText's length must equal the string's own, so a value it counts differently is turned
    // down, along with one that holds a character used as a marker here.
    return !value.contains(QChar(ParagraphText::ObjectCharacter)) && !value.contains(QChar(Placeholder))
        && ValueText(value).isPlain() && ValueText(value).length() == value.size();
}

// The text node holding the placeholder, among the paragraph's.
pugi::xml_node placeholderNode(const pugi::xml_node &paragraph, int &at)
{
    // Searched as UTF-8, so `at` is a byte offset, not a character one: after a single "é" it is
    // 2.
    const QByteArray mark = QString(QChar(Placeholder)).toUtf8();
    pugi::xml_node found;
    OdfXml::forEachElement(paragraph, [&](const pugi::xml_node &element) {
        for (pugi::xml_node child = element.first_child(); child && !found; child = child.next_sibling()) {
            if (child.type() != pugi::node_pcdata)
                continue;
            const int index = int(QByteArray(child.value()).indexOf(mark));
            if (index >= 0) {
                found = child;
                at = index;
            }
        }
    });
    return found;
}

// Whether `changed` is `original` with the stretch replaced by the value,
// as replacing it alone would write it: then a variable in its place, with
// the formatting the stretch began with, shows the same.
bool isReplacedStretch(
    const pugi::xml_node &original, int from, int length, const QString &value, const pugi::xml_node &changed)
{
    // Tries the replacement on a scratch copy and compares the XML, so a change in formatting
    // shows up even where the plain text would agree.
    pugi::xml_document scratch;
    const pugi::xml_node copy = scratch.append_copy(original);
    ParagraphText(copy).replace(from, length, ValueText(value));
    return OdfXml::serializeNode(copy) == OdfXml::serializeNode(changed);
}

} // namespace

LetterHeaderChain::LetterHeaderChain(QStringList pageStyles)
    : m_pageStyles(std::move(pageStyles))
{
}

void LetterHeaderChain::addLetter(std::shared_ptr<LetterPageStyle> letter)
{
    m_letters.push_back(std::move(letter));
}

const std::vector<pugi::xml_node> &LetterHeaderChain::original(const pugi::xml_node &styles)
{
    if (!m_kept) {
        // Copies, because showVariables() later rewrites the shared paragraphs. Taken at the first
        // call only; later calls return them whatever `styles` is passed.
        pugi::xml_node holder = m_originalDocument.append_child("original");
        for (const pugi::xml_node &paragraph : LetterPageStyle::headerParagraphs(m_pageStyles, styles)) {
            m_original.push_back(holder.append_copy(paragraph));
            m_originalTexts.push_back(ParagraphText::plainText(m_original.back()));
        }
        m_slots.resize(m_original.size());
        m_kept = true;
    }
    return m_original;
}

void LetterHeaderChain::defineSlots()
{
    // The first letter to change a paragraph says where its value goes:
    // what lies between the text the change kept before and after it.
    for (const std::shared_ptr<LetterPageStyle> &letter : m_letters) {
        const std::vector<pugi::xml_node> &changed = letter->changedParagraphs();
        for (size_t i = 0; i < changed.size() && i < m_slots.size(); ++i) {
            Slot &slot = m_slots[i];
            // A slot once placed or failed stays so, also when settle() runs again with more
            // letters.
            if (slot.from >= 0 || slot.failed)
                continue;
            const QString &before = m_originalTexts[i];
            const QString after = ParagraphText::plainText(changed[i]);
            if (after == before)
                continue;
            // From "Rif. XX del" to "Rif. 123 del" the prefix is 5 and the suffix 4, so the slot
            // starts at 5 with length 2 and the value is "123". Holding the suffix to what the
            // prefix left keeps the two from overlapping when letters repeat.
            const qsizetype shorter = std::min(before.size(), after.size());
            qsizetype prefix = 0;
            while (prefix < shorter && before.at(prefix) == after.at(prefix))
                ++prefix;
            qsizetype suffix = 0;
            while (suffix < shorter - prefix
                && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
                ++suffix;
            slot.from = int(prefix);
            slot.length = int(before.size() - prefix - suffix);
            slot.original = before.mid(prefix, slot.length);
            const QString value = after.mid(prefix, after.size() - prefix - suffix);
            // A pure insertion has length 0 and fails: no stretch is there for the variable to
            // take over. A failed slot gets no variable, and letters that differ in this paragraph
            // get page styles of their own.
            slot.failed = slot.length == 0 || !showsAsVariable(slot.original) || !showsAsVariable(value)
                || !isReplacedStretch(m_original[i], slot.from, slot.length, value, changed[i]);
        }
    }
}

void LetterHeaderChain::showVariables(DocumentStyles &styles)
{
    std::vector<pugi::xml_node> shared;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.from < 0 || slot.failed || slot.shown)
            continue;
        if (shared.empty())
            shared = LetterPageStyle::headerParagraphs(m_pageStyles, styles.writable().document_element());
        // With another number of paragraphs the indexes would no longer match the originals.
        if (shared.size() != m_slots.size()) {
            slot.failed = true;
            continue;
        }
        // The variable takes the place and the formatting of the stretch,
        // as a value replacing it would.
        ParagraphText(shared[i]).replace(slot.from, slot.length, ValueText(QString(QChar(Placeholder))));
        int at = 0;
        const pugi::xml_node text = placeholderNode(shared[i], at);
        if (!text) {
            slot.failed = true;
            continue;
        }
        // Taken as a copy, since the node's own text is changed below. The node is split in up to
        // three: in "Rif. ", marker, " del" the marker is at byte 5 and 3 bytes long, so the rest
        // begins at byte 8 and follows the field.
        const QByteArray value = text.value();
        const QByteArray mark = QString(QChar(Placeholder)).toUtf8();
        pugi::xml_node parent = text.parent();
        pugi::xml_node field = parent.insert_child_after("text:variable-get", text);
        OdfXml::setAttribute(field, "text:name", slot.variable);
        OdfXml::setAttribute(field, "office:value-type", QStringLiteral("string"));
        field.append_child(pugi::node_pcdata).set_value(slot.original.toUtf8().constData());
        const QByteArray rest = value.mid(at + mark.size());
        if (!rest.isEmpty())
            parent.insert_child_after(pugi::node_pcdata, field).set_value(rest.constData());
        if (at > 0)
            pugi::xml_node(text).set_value(value.left(at).constData());
        else
            parent.remove_child(text);
        slot.shown = true;
    }
}

void LetterHeaderChain::showCachedValues(DocumentStyles &styles, const QHash<QString, QString> &values)
{
    // The office works every variable out again, but other readers show
    // the text a field holds: the first letter's value, not the marker.
    if (values.isEmpty())
        return;
    for (const pugi::xml_node &paragraph :
        LetterPageStyle::headerParagraphs(m_pageStyles, styles.writable().document_element())) {
        OdfXml::forEachElement(paragraph, [&](pugi::xml_node element) {
            if (!OdfXml::is(element, "text:variable-get"))
                return;
            const auto value = values.constFind(OdfXml::attribute(element, "text:name"));
            if (value == values.constEnd() || OdfXml::text(element.child_value()) == *value)
                return;
            while (element.first_child())
                element.remove_child(element.first_child());
            element.append_child(pugi::node_pcdata).set_value(value->toUtf8().constData());
        });
    }
}

bool LetterHeaderChain::valuesOf(const LetterPageStyle &letter, QHash<QString, QString> &values) const
{
    const std::vector<pugi::xml_node> &changed = letter.changedParagraphs();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots[i];
        const QString &before = m_originalTexts[i];
        // A letter that did not change this paragraph shows the original, and still gets it as its
        // value: a variable otherwise goes on showing what an earlier letter set.
        const QString after = i < changed.size() ? ParagraphText::plainText(changed[i]) : before;
        // Without a variable the shared paragraph shows the original to all letters, so one that
        // differs cannot use it.
        if (!slot.shown) {
            if (after != before)
                return false;
            continue;
        }
        // The letter must keep what the slot's first letter kept. If "Anna" became "Andrea" there,
        // the slot is the second "n", between "An" and "a"; a letter with "Bruno" does not fit and
        // false is returned.
        const QString head = before.left(slot.from);
        const QString tail = before.mid(slot.from + slot.length);
        if (after.size() < head.size() + tail.size() || !after.startsWith(head) || !after.endsWith(tail))
            return false;
        const QString value = after.mid(head.size(), after.size() - head.size() - tail.size());
        if (after != before
            && (!showsAsVariable(value)
                || !isReplacedStretch(m_original[i], slot.from, slot.length, value, changed[i])))
            return false;
        values.insert(slot.variable, value);
    }
    return true;
}

// True when a letter was given page styles, a page number restart or variable values.
bool LetterHeaderChain::settle(
    DocumentStyles &styles, pugi::xml_node body, int &variableNumber, bool ownCopies)
{
    bool changedText = false;
    if (ownCopies) {
        // Word numbers each letter's pages in a section of its own, and
        // writes a letter's page count as text: each letter's own footer.
        const bool showsPageCount = LetterNumbering::showsPageCount(styles.document().document_element());
        for (const std::shared_ptr<LetterPageStyle> &letter : m_letters) {
            letter->restartPageNumbers();
            if (!letter->hasOwnPageStyles() && (showsPageCount || !letter->changedParagraphs().empty()))
                letter->makeOwnCopies();
            changedText = true;
        }
        return changedText;
    }
    if (!m_kept)
        return false; // no letter changed anything
    // The order matters: a slot needs its place before it gets a name, its name before the field
    // is written, and the field before valuesOf() counts it as shown.
    defineSlots();
    for (Slot &slot : m_slots) {
        // The counter belongs to the caller, so chains that are settled with the same one get
        // different names.
        if (slot.from >= 0 && !slot.failed && slot.variable.isEmpty())
            slot.variable = QStringLiteral("TestoLettera%1").arg(++variableNumber);
    }
    showVariables(styles);
    for (const Slot &slot : m_slots) {
        if (slot.shown)
            LetterNumbering::declareVariable(body, slot.variable, QStringLiteral("string"));
    }
    QHash<QString, QString> firstValues;
    for (const std::shared_ptr<LetterPageStyle> &letter : m_letters) {
        // Its headers are its own copies, so variables in the shared ones do not concern it.
        if (letter->hasOwnPageStyles())
            continue;
        QHash<QString, QString> values;
        if (!valuesOf(*letter, values)) {
            letter->makeOwnCopies();
            changedText = true;
            continue;
        }
        for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
            letter->setValue(value.key(), value.value());
            if (!firstValues.contains(value.key()))
                firstValues.insert(value.key(), value.value());
        }
        changedText = changedText || !values.isEmpty();
    }
    showCachedValues(styles, firstValues);
    return changedText;
}
