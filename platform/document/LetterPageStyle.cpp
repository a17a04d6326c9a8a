/*
 * Gives one letter its own text in the headers and footers it shares with others. Reading starts
 * from the shared or kept original paragraphs; the first writable() call copies them into a
 * private document, where the letter's edits gather. They then reach the document in one of two
 * ways: setValue() puts values into variables at the letter's start, or makeOwnCopies() clones the
 * page styles and moves the edited paragraphs into them. A paragraph is known by its index
 * throughout, which holds because every list is gathered from the same page styles in the same
 * order.
 */
#include "platform/document/LetterPageStyle.h"

#include "platform/document/LetterHeaderChain.h"
#include "platform/document/OdfXml.h"
#include "platform/document/PageLayout.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace {

// An unknown name gives a null node, on which pugixml's lookups simply find nothing, so most
// callers need no check.
pugi::xml_node masterPage(const pugi::xml_node &styles, const QString &name)
{
    return styles.child("office:master-styles")
        .find_child_by_attribute("style:master-page", "style:name", name.toUtf8().constData());
}

// style:header, style:footer and their left, first-page and extension forms.
bool isHeaderOrFooter(const pugi::xml_node &node)
{
    // The namespace prefix is left out of the comparison: "style:footer-left" is compared as
    // "footer-left" and matches by its first six letters.
    const char *name = node.name();
    const char *colon = std::strchr(name, ':');
    const char *local = colon ? colon + 1 : name;
    return std::strncmp(local, "header", 6) == 0 || std::strncmp(local, "footer", 6) == 0;
}

// Within each header or footer the paragraphs of the text come first, then those in shapes. Edits
// are matched to paragraphs by this order, so it must stay the same for originals and copies.
void collectHeaderParagraphs(const pugi::xml_node &master, std::vector<pugi::xml_node> &paragraphs)
{
    for (pugi::xml_node child = master.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || !isHeaderOrFooter(child))
            continue;
        OdfXml::collectParagraphs(child, paragraphs);
        OdfXml::collectShapeParagraphs(child, paragraphs);
    }
}

} // namespace

std::vector<pugi::xml_node> LetterPageStyle::headerParagraphs(
    const QStringList &pageStyles, const pugi::xml_node &styles)
{
    std::vector<pugi::xml_node> paragraphs;
    for (const QString &name : pageStyles)
        collectHeaderParagraphs(masterPage(styles, name), paragraphs);
    return paragraphs;
}

// Follows each start through its next styles: a first page style leading to "Standard", which
// follows itself, gives the two of them. When none has a paragraph in a header or footer the list
// is empty, as there is nothing to change.
QStringList LetterPageStyle::pageStylesFrom(const QStringList &pageStyles, const pugi::xml_node &styles)
{
    QStringList chain;
    bool hasText = false;
    for (const QString &start : pageStyles) {
        // The check against the chain ends the walk at a style that leads back to an earlier one,
        // and keeps the paragraphs of a style reached twice from being listed twice.
        for (QString name = start; !name.isEmpty() && !chain.contains(name);) {
            const pugi::xml_node master = masterPage(styles, name);
            if (!master)
                break;
            chain.append(name);
            std::vector<pugi::xml_node> paragraphs;
            collectHeaderParagraphs(master, paragraphs);
            hasText = hasText || !paragraphs.empty();
            name = OdfXml::attribute(master, "style:next-style-name");
        }
    }
    return hasText ? chain : QStringList();
}

// Left pages can differ in two ways: by a header or footer of their own, or by a page layout used
// for something other than all pages. A layout that states no usage counts as "all".
bool LetterPageStyle::hasLeftPages(const QStringList &pageStyles, const pugi::xml_node &styles)
{
    const pugi::xml_node layouts = styles.child("office:automatic-styles");
    for (const QString &name : pageStyles) {
        const pugi::xml_node master = masterPage(styles, name);
        if (master.child("style:header-left") || master.child("style:footer-left"))
            return true;
        const pugi::xml_node layout = layouts.find_child_by_attribute(
            "style:page-layout", "style:name", master.attribute("style:page-layout-name").value());
        const QString usage = OdfXml::attribute(layout, "style:page-usage");
        if (!usage.isEmpty() && usage != QLatin1String("all"))
            return true;
    }
    return false;
}

// No paragraph is copied yet; a letter that changes nothing never makes copies through writable().
LetterPageStyle::LetterPageStyle(DocumentStyles &styles, PageLayout &layout, QSet<QString> &pageStyleNames,
    pugi::xml_node firstElement, LetterHeaderChain &chain, int letter)
    : m_styles(styles)
    , m_layout(layout)
    , m_pageStyleNames(pageStyleNames)
    , m_firstElement(firstElement)
    , m_chain(chain)
    , m_letter(letter)
{
}

// The own copies come first because m_changed stays filled after makeOwnCopies().
std::vector<pugi::xml_node> LetterPageStyle::paragraphs() const
{
    if (m_own)
        return m_ownParagraphs;
    if (!m_changed.empty())
        return m_changed;
    // Once a letter changed them, the shared ones may show variables.
    if (const std::vector<pugi::xml_node> *original = m_chain.originalIfKept())
        return *original;
    return headerParagraphs(m_chain.pageStyles(), m_styles.document().document_element());
}

// Copies all the paragraphs at the first call, not just the one asked for, so that an index means
// the same in the copy as in paragraphs(). An index out of range gives a null node.
pugi::xml_node LetterPageStyle::writable(int index)
{
    if (!m_own && m_changed.empty()) {
        pugi::xml_node holder = m_changedDocument.append_child("letter");
        for (const pugi::xml_node &paragraph : m_chain.original(m_styles.document().document_element()))
            m_changed.push_back(holder.append_copy(paragraph));
    }
    const std::vector<pugi::xml_node> &paragraphs = m_own ? m_ownParagraphs : m_changed;
    return index >= 0 && index < int(paragraphs.size()) ? paragraphs[index] : pugi::xml_node();
}

// Matches any header or footer name containing "-first", whatever its namespace prefix.
bool LetterPageStyle::hasFirstPageHeader(const QString &pageStyle, const pugi::xml_node &styles)
{
    for (pugi::xml_node child = masterPage(styles, pageStyle).first_child(); child;
         child = child.next_sibling()) {
        if (isHeaderOrFooter(child) && std::strstr(child.name(), "-first"))
            return true;
    }
    return false;
}

// Appends a copy of each page style, in the order of `pageStyles`; callers rely on that to find a
// copy by the original's index.
std::vector<pugi::xml_node> LetterPageStyle::copyPageStyles(pugi::xml_node styles,
    const QStringList &pageStyles, const QString &suffix, QSet<QString> &pageStyleNames)
{
    pugi::xml_node masters = styles.child("office:master-styles");
    // Every page style's name, known again when styles came from elsewhere.
    const auto existing = masters.children("style:master-page");
    // The name set serves many letters, so it is rebuilt only when its size no longer agrees with
    // the number of page styles.
    if (std::distance(existing.begin(), existing.end()) != pageStyleNames.size()) {
        pageStyleNames.clear();
        for (pugi::xml_node master : existing)
            pageStyleNames.insert(OdfXml::attribute(master, "style:name"));
    }
    std::vector<pugi::xml_node> copies;
    QStringList names;
    for (const QString &name : pageStyles) {
        QString copyName = name + suffix;
        // With "Standard_L3" taken, the copy becomes "Standard_L3_2", then "Standard_L3_3", and so
        // on.
        for (int number = 2; pageStyleNames.contains(copyName); ++number)
            copyName = QStringLiteral("%1%2_%3").arg(name, suffix).arg(number);
        pugi::xml_node copy = masters.append_copy(masterPage(styles, name));
        OdfXml::setAttribute(copy, "style:name", copyName);
        if (copy.attribute("style:display-name"))
            OdfXml::setAttribute(
                copy, "style:display-name", OdfXml::attribute(copy, "style:display-name") + suffix);
        pageStyleNames.insert(copyName);
        copies.push_back(copy);
        names.append(copyName);
    }
    // The copies follow each other as the page styles they copy did.
    for (pugi::xml_node copy : copies) {
        // Done in a second pass, since a style may be followed by one copied after it. A next
        // style outside the list is kept as it is.
        const qsizetype next = pageStyles.indexOf(OdfXml::attribute(copy, "style:next-style-name"));
        if (next >= 0)
            OdfXml::setAttribute(copy, "style:next-style-name", names.at(next));
    }
    return copies;
}

// Needs at least one page style in the chain, since the letter starts on the first copy.
void LetterPageStyle::makeOwnCopies()
{
    const pugi::xml_node styles = m_styles.writable().document_element();
    const std::vector<pugi::xml_node> copies = copyPageStyles(
        styles, m_chain.pageStyles(), QStringLiteral("_L%1").arg(m_letter), m_pageStyleNames);
    m_layout.startOnPageStyle(m_firstElement, OdfXml::attribute(copies.front(), "style:name"));
    // The pages the letter switches to are its own too.
    const QStringList &originals = m_chain.pageStyles();
    // Each place where the letter changes page style is pointed to the copy of that style; a style
    // outside the chain stays shared.
    for (const PageStyleSwitch &at : m_switches) {
        const qsizetype index = originals.indexOf(at.pageStyle);
        if (index >= 0 && size_t(index) < copies.size())
            m_layout.startOnPageStyle(at.element, OdfXml::attribute(copies[size_t(index)], "style:name"));
    }
    for (const pugi::xml_node &copy : copies)
        collectHeaderParagraphs(copy, m_ownParagraphs);
    // The copies hold what the letter made of them.
    for (size_t i = 0; i < m_changed.size() && i < m_ownParagraphs.size(); ++i) {
        // The changed paragraph goes in before the old one is removed, as the old one marks the
        // place. The list then takes the new node, so later edits reach the page style itself.
        pugi::xml_node parent = m_ownParagraphs[i].parent();
        const pugi::xml_node changed = parent.insert_copy_before(m_changed[i], m_ownParagraphs[i]);
        parent.remove_child(m_ownParagraphs[i]);
        m_ownParagraphs[i] = changed;
    }
    // From here on paragraphs() and writable() work on the copies. The text now stands in the page
    // styles, so the set fields in the letter are removed, and the map is emptied to hold no
    // removed nodes.
    m_own = true;
    for (const pugi::xml_node &set : std::as_const(m_values))
        set.parent().remove_child(set);
    m_values.clear();
}

// The first call for a variable creates its set field; later ones replace the value in it. When
// the letter starts with a table or the like, its first paragraph inside takes the field; with no
// paragraph at all, nothing is set.
void LetterPageStyle::setValue(const QString &variable, const QString &value)
{
    pugi::xml_node set = m_values.value(variable);
    if (!set) {
        pugi::xml_node paragraph = m_firstElement;
        if (!OdfXml::isParagraph(paragraph)) {
            std::vector<pugi::xml_node> paragraphs;
            OdfXml::collectParagraphs(m_firstElement, paragraphs);
            if (paragraphs.empty())
                return;
            paragraph = paragraphs.front();
        }
        // After what marks the letter's start.
        pugi::xml_node after;
        // Skipping the set fields already there keeps the page count first in the paragraph, where
        // the office looks for the letter's start, and puts new values behind earlier ones.
        for (pugi::xml_node child = paragraph.first_child();
             child && (OdfXml::is(child, "text:variable-set") || OdfXml::is(child, "text:page-variable-set"));
             child = child.next_sibling())
            after = child;
        set = after ? paragraph.insert_child_after("text:variable-set", after)
                    : paragraph.prepend_child("text:variable-set");
        OdfXml::setAttribute(set, "text:name", variable);
        OdfXml::setAttribute(set, "text:display", QStringLiteral("none"));
        OdfXml::setAttribute(set, "office:value-type", QStringLiteral("string"));
        m_values.insert(variable, set);
    }
    // The value is written twice, as the attribute and as the field's text, so both must change
    // together.
    OdfXml::setAttribute(set, "office:string-value", value);
    while (set.first_child())
        set.remove_child(set.first_child());
    set.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
}

// However often it is asked, only the first call reaches the layout.
void LetterPageStyle::restartPageNumbers()
{
    if (!std::exchange(m_restartsPageNumbers, true))
        m_layout.restartPageNumbers(m_firstElement);
}
