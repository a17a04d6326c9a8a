/*
 * Decides which page style each copy in the document starts on, and writes that into automatic
 * styles. The usual path finds the first paragraph or table that shows (letterStart), works out
 * its page style (pageStartOf, then masterPageOf), and points the element to a new style made by
 * derivedStyle from the one it had. Existing styles are left as they are, since other elements may
 * use them, and several of the new ones are cached by what they derive from. Blocks and XML change
 * together: when a paragraph is added or a frame moved, BlockIndex is updated and the caller
 * receives the new end of its range.
 */
#include "platform/document/PageLayout.h"

#include "platform/document/OdfXml.h"

namespace {

pugi::xml_node childOrNew(pugi::xml_node parent, const char *name)
{
    pugi::xml_node child = parent.child(name);
    if (!child)
        child = parent.append_child(name);
    return child;
}

// Three answers, because a section shown on a condition must stop the search: it is neither passed
// over nor relied on.
enum class Shown
{
    Found,
    Nothing, // nothing shows in it
    Unknown, // a section shown on a condition comes first
};

// The first paragraph or table of `node` that the office shows, in `found`.
Shown firstShown(const pugi::xml_node &node, pugi::xml_node &found)
{
    // Text nodes and content such as frames or notes cannot carry the start of a page in the main
    // text.
    if (node.type() != pugi::node_element || OdfXml::isOutsideMainText(node))
        return Shown::Nothing;
    if (OdfXml::isParagraph(node) || OdfXml::is(node, "table:table")) {
        found = node;
        return Shown::Found;
    }
    // Only sections can be hidden here. With display "none" the search goes on after the section;
    // a condition ends it, even when plain paragraphs follow.
    if (OdfXml::is(node, "text:section")) {
        const QString display = OdfXml::attribute(node, "text:display");
        if (display == QLatin1String("none"))
            return Shown::Nothing;
        if (display == QLatin1String("condition") || node.attribute("text:condition"))
            return Shown::Unknown;
    }
    // Depth first, in document order: the first child that answers Found or Unknown decides for
    // the whole node.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const Shown shown = firstShown(child, found);
        if (shown != Shown::Nothing)
            return shown;
    }
    return Shown::Nothing;
}

} // namespace

PageLayout::PageLayout(BlockIndex &blocks, AutomaticStyles &automaticStyles, DocumentStyles &styles)
    : m_blocks(blocks)
    , m_automaticStyles(automaticStyles)
    , m_styles(styles)
{
}

// Records the names only, without looking at the common styles, so that masterPageOf can resolve
// them later against the styles of the document the element came from. A null element gives a
// start with no names.
PageStart PageLayout::pageStartOf(const pugi::xml_node &element, bool atDocumentStart) const
{
    PageStart start;
    start.startsDocument = atDocumentStart;
    if (!element)
        return start;
    const bool table = OdfXml::is(element, "table:table");
    start.commonStyle = OdfXml::attribute(element, table ? "table:style-name" : "text:style-name");
    // An automatic style may name the page style itself, and its parent is then the common style
    // to ask next. A name that is not automatic is taken as the common style already.
    if (const pugi::xml_node automatic = m_automaticStyles.find(start.commonStyle)) {
        start.masterPage = OdfXml::attribute(automatic, "style:master-page-name");
        start.commonStyle = OdfXml::attribute(automatic, "style:parent-style-name");
    }
    return start;
}

// Looks for the page style in order: the one named by the automatic style, the one named by the
// common style, and, only at a document's start, the default. Elsewhere an empty result means that
// the element does not switch page style.
QString PageLayout::masterPageOf(const PageStart &start, const pugi::xml_document &styles)
{
    if (!start.masterPage.isEmpty())
        return start.masterPage;
    const pugi::xml_node root = styles.document_element();
    for (pugi::xml_node style : root.child("office:styles").children("style:style")) {
        if (OdfXml::attribute(style, "style:name") == start.commonStyle) {
            const QString master = OdfXml::attribute(style, "style:master-page-name");
            if (!master.isEmpty())
                return master;
            break;
        }
    }
    if (!start.startsDocument)
        return {};
    // Without a page style of its own, a document starts on the default
    // page style.
    QString first;
    // "Standard" wins wherever it stands in the list; otherwise the first page style is used. With
    // "Letter" and then "Standard" the result is "Standard"; with "Letter" and "Envelope" it is
    // "Letter".
    for (pugi::xml_node master : root.child("office:master-styles").children("style:master-page")) {
        const QString name = OdfXml::attribute(master, "style:name");
        if (name == QLatin1String("Standard"))
            return name;
        if (first.isEmpty())
            first = name;
    }
    return first;
}

pugi::xml_node PageLayout::letterStart(int first, int &end)
{
    if (first >= end)
        return {};
    for (int block = first; block < end; ++block) {
        pugi::xml_node found;
        const Shown shown = firstShown(m_blocks.block(block), found);
        if (shown == Shown::Found)
            return found;
        // Going on to a later block could mark the start too late: if the condition holds, the
        // section shows before it.
        if (shown == Shown::Unknown)
            break;
    }
    // The new paragraph goes into the XML first, while `first` still refers to the old block, and
    // then into the index at the same place. For blocks [4, 7) it becomes block 4 and `end`
    // becomes 8.
    pugi::xml_node carrier
        = m_blocks.block(first).parent().insert_child_before("text:p", m_blocks.block(first));
    OdfXml::setAttribute(carrier, "text:style-name", carrierStyle());
    m_blocks.insert(first, { carrier });
    ++end;
    return carrier;
}

// Created at first use and shared by every carrier paragraph. A page break or number put on a
// carrier later goes into a style derived from this one, which stays unchanged.
QString PageLayout::carrierStyle()
{
    // As small as a paragraph gets: it only begins the page.
    if (m_carrierStyle.isEmpty()) {
        m_carrierStyle = derivedStyle(QStringLiteral("paragraph"), QString(), QString(),
            QStringLiteral("LetterStart"), "fo:margin-top", QStringLiteral("0cm"));
        // derivedStyle has already registered the style and given it paragraph properties for the
        // top margin, so both can be looked up here.
        pugi::xml_node style = m_automaticStyles.find(m_carrierStyle);
        pugi::xml_node paragraph = style.child("style:paragraph-properties");
        OdfXml::setAttribute(paragraph, "fo:margin-bottom", QStringLiteral("0cm"));
        OdfXml::setAttribute(paragraph, "fo:line-height", QStringLiteral("0.05cm"));
        pugi::xml_node text = childOrNew(style, "style:text-properties");
        OdfXml::setAttribute(text, "fo:font-size", QStringLiteral("1pt"));
    }
    return m_carrierStyle;
}

// With a block at `at`, the break goes straight onto the first thing shown from there on, and the
// page style changes only if that element names one. letterStart returns null only when no block
// is left from `at` on.
void PageLayout::insertPageBreak(int at)
{
    int end = m_blocks.count();
    const pugi::xml_node start = letterStart(at, end);
    if (start) {
        applyPageBreak(start, masterPageOf(pageStartOf(start, false), m_styles.document()));
    } else {
        // Nothing to start the new page with yet: the next paste does, or an
        // empty paragraph when the document is saved as it is.
        m_pendingBreakStyle = pageBreakStyle(QStringLiteral("paragraph"), QString(), QString());
    }
}

// Frames are anchored first, because that removes blocks and moves `end`, which letterStart then
// needs.
int PageLayout::pasted(
    int first, int end, bool atEnd, const PageStart &pageStart, const pugi::xml_document &sourceStyles)
{
    end = anchorPageFramesToText(first, end);
    // Here the pending style only signals that a break is waiting; the pasted element gets one
    // derived from its own style. The page style is resolved against the source document's styles,
    // where the copy's names come from. If the range is empty, the break stays pending for the
    // next paste.
    if (!m_pendingBreakStyle.isEmpty() && atEnd) {
        if (const pugi::xml_node start = letterStart(first, end)) {
            applyPageBreak(start, masterPageOf(pageStart, sourceStyles));
            m_pendingBreakStyle.clear();
        }
    }
    return end;
}

// Returns the range's end without the moved frames: for [10, 20) with two page frames, 18.
int PageLayout::anchorPageFramesToText(int first, int end)
{
    // Frames anchored to a page name an absolute page number: in a copy
    // they would all land on the document's first pages. Anchored to the
    // copy's first paragraph, at the same place on its page, they follow it.
    std::vector<int> frames;
    pugi::xml_node anchor;
    for (int block = first; block < end; ++block) {
        const pugi::xml_node node = m_blocks.block(block);
        if (OdfXml::hasPrefix(node, "draw:")) {
            if (OdfXml::attribute(node, "text:anchor-type") == QLatin1String("page"))
                frames.push_back(block);
        } else if (!anchor) {
            // The anchor is the first main-text paragraph in the range, even when the frames come
            // before it or it lies inside a table or section.
            std::vector<pugi::xml_node> paragraphs;
            OdfXml::collectParagraphs(node, paragraphs);
            if (!paragraphs.empty())
                anchor = paragraphs.front();
        }
    }
    // With no paragraph to hold them, the frames stay top-level blocks anchored to their page.
    if (frames.empty() || !anchor)
        return end;
    // From last to first, so that erasing a block leaves the smaller indices valid and prepending
    // keeps the frames' order. With frames at 2 and 5, 5 is put into the paragraph first and 2
    // then goes in front of it.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        pugi::xml_node frame = m_blocks.block(*it);
        OdfXml::setAttribute(frame, "text:anchor-type", QStringLiteral("paragraph"));
        frame.remove_attribute("text:anchor-page-number");
        OdfXml::setAttribute(
            frame, "draw:style-name", pageFrameStyle(OdfXml::attribute(frame, "draw:style-name")));
        // Moving the frame takes it out of the top level, so its block has to leave the index too.
        anchor.prepend_move(frame);
        m_blocks.erase(*it);
    }
    return end - int(frames.size());
}

// Returns a style that measures the frame's position from the page, so that changing the anchor to
// a paragraph does not shift it. The result is cached by base name, so frames that shared a style
// still do.
QString PageLayout::pageFrameStyle(const QString &base)
{
    const auto known = m_pageFrameStyles.constFind(base);
    if (known != m_pageFrameStyles.constEnd())
        return *known;
    const pugi::xml_node automatic = m_automaticStyles.find(base);
    const pugi::xml_node properties = automatic.child("style:graphic-properties");
    const auto isPage = [&](const char *name) {
        return OdfXml::attribute(properties, name).startsWith(QLatin1String("page"));
    };
    QString name = base;
    // The base is kept only if it is automatic and both directions already refer to the page.
    // Values such as "page-content" count as well, since only the beginning is compared. A base
    // that is not automatic gets a derived style, because its properties are not examined here.
    if (!automatic || !isPage("style:vertical-rel") || !isPage("style:horizontal-rel")) {
        name = m_automaticStyles.freshName(QStringLiteral("fr"), m_styles);
        pugi::xml_node style;
        if (automatic) {
            // A copy keeps the frame's borders, wrapping and other properties; a common style is
            // inherited from as parent instead.
            style = m_automaticStyles.element().append_copy(automatic);
        } else {
            style = m_automaticStyles.element().append_child("style:style");
            OdfXml::setAttribute(style, "style:family", QStringLiteral("graphic"));
            if (!base.isEmpty())
                OdfXml::setAttribute(style, "style:parent-style-name", base);
        }
        OdfXml::setAttribute(style, "style:name", name);
        pugi::xml_node graphic = childOrNew(style, "style:graphic-properties");
        for (const char *rel : { "style:vertical-rel", "style:horizontal-rel" }) {
            // A direction already measured from some part of the page keeps its value; only the
            // others are changed to "page".
            if (!OdfXml::attribute(graphic, rel).startsWith(QLatin1String("page")))
                OdfXml::setAttribute(graphic, rel, QStringLiteral("page"));
        }
        // Without a position of its own, the frame is placed by its written coordinates, counted
        // from the page's top and left edges. A position already in the style is kept.
        if (!graphic.attribute("style:vertical-pos"))
            OdfXml::setAttribute(graphic, "style:vertical-pos", QStringLiteral("from-top"));
        if (!graphic.attribute("style:horizontal-pos"))
            OdfXml::setAttribute(graphic, "style:horizontal-pos", QStringLiteral("from-left"));
        m_automaticStyles.add(name, style);
    }
    m_pageFrameStyles.insert(base, name);
    return name;
}

// Adds a style at each call; callers that want to share one keep the name themselves. The style is
// given its fresh name before it is registered, since a copy still carries the name of its base.
QString PageLayout::derivedStyle(const QString &family, const QString &base, const QString &masterPage,
    const QString &namePrefix, const char *property, const QString &value)
{
    pugi::xml_node style;
    const pugi::xml_node automatic = m_automaticStyles.find(base);
    // An automatic style is copied whole, so the element keeps its direct formatting. A base that
    // is not automatic, or belongs to another family, is named as the parent.
    if (automatic && OdfXml::attribute(automatic, "style:family") == family) {
        style = m_automaticStyles.element().append_copy(automatic);
    } else {
        style = m_automaticStyles.element().append_child("style:style");
        OdfXml::setAttribute(style, "style:family", family);
        if (!base.isEmpty())
            OdfXml::setAttribute(style, "style:parent-style-name", base);
    }
    const QString name = m_automaticStyles.freshName(namePrefix, m_styles);
    OdfXml::setAttribute(style, "style:name", name);
    // With no page style given, a copy keeps the one its base names, if it names one.
    if (!masterPage.isEmpty())
        OdfXml::setAttribute(style, "style:master-page-name", masterPage);
    m_automaticStyles.add(name, style);
    if (!property)
        return name;
    const bool table = family == QLatin1String("table");
    const char *propertiesName = table ? "style:table-properties" : "style:paragraph-properties";
    pugi::xml_node properties = style.child(propertiesName);
    // Put first, because in ODF these properties come before the text properties of a style.
    if (!properties)
        properties = style.prepend_child(propertiesName);
    OdfXml::setAttribute(properties, property, value);
    return name;
}

QString PageLayout::pageBreakStyle(const QString &family, const QString &base, const QString &masterPage)
{
    // Line feeds keep the three parts apart, so that "ab" with "c" and "a" with "bc" give
    // different keys. Copies that start alike share one style instead of adding one for each
    // break.
    const QString key = family + QLatin1Char('\n') + base + QLatin1Char('\n') + masterPage;
    const auto known = m_pageBreakStyles.constFind(key);
    if (known != m_pageBreakStyles.constEnd())
        return *known;
    const QString name = derivedStyle(
        family, base, masterPage, QStringLiteral("PageBreak"), "fo:break-before", QStringLiteral("page"));
    m_pageBreakStyles.insert(key, name);
    return name;
}

// Puts the restart on the first element shown, which may be a new carrier paragraph; the returned
// end then counts it. An empty range is left alone.
int PageLayout::startOnFrontPage(int first, int end)
{
    // Page number 1 is odd: the office starts the page on the right, with
    // a blank page before it when needed. Letters count their pages by
    // themselves (see LetterNumbering), so the restart shows nowhere else.
    if (const pugi::xml_node element = letterStart(first, end))
        restartPageNumbers(element);
    return end;
}

void PageLayout::restartPageNumbers(pugi::xml_node element)
{
    const bool table = OdfXml::is(element, "table:table");
    const char *attribute = table ? "table:style-name" : "text:style-name";
    const QString base = OdfXml::attribute(element, attribute);
    // An empty value means that no style was made for this base yet. The page style follows from
    // the base name and the document's styles, so the base alone can serve as key.
    QString name = m_frontPageStyles.value(base);
    if (name.isEmpty()) {
        // A page number goes with a page style: the copy's own, or the
        // default one.
        const QString masterPage = masterPageOf(pageStartOf(element, true), m_styles.document());
        name = derivedStyle(table ? QStringLiteral("table") : QStringLiteral("paragraph"), base, masterPage,
            QStringLiteral("FrontPage"), "style:page-number", QStringLiteral("1"));
        m_frontPageStyles.insert(base, name);
    }
    OdfXml::setAttribute(element, attribute, name);
}

// The break style derives from the style the element has now, so its look is kept. An empty
// `masterPage` adds the break without naming another page style.
void PageLayout::applyPageBreak(pugi::xml_node element, const QString &masterPage)
{
    const bool table = OdfXml::is(element, "table:table");
    const char *attribute = table ? "table:style-name" : "text:style-name";
    OdfXml::setAttribute(element, attribute,
        pageBreakStyle(table ? QStringLiteral("table") : QStringLiteral("paragraph"),
            OdfXml::attribute(element, attribute), masterPage));
}

// Differs from pageStyleSwitchedTo in the fallback only: for an element that names no page style,
// this gives the document's default, for example "Standard", and the other an empty string.
QString PageLayout::pageStyleOf(const pugi::xml_node &element) const
{
    return masterPageOf(pageStartOf(element, true), m_styles.document());
}

QString PageLayout::pageStyleSwitchedTo(const pugi::xml_node &element) const
{
    return masterPageOf(pageStartOf(element, false), m_styles.document());
}

// Only the page style is set: the null property makes derivedStyle stop before it touches
// paragraph or table properties. No break is added here, and each call makes a new style.
void PageLayout::startOnPageStyle(pugi::xml_node element, const QString &masterPage)
{
    const bool table = OdfXml::is(element, "table:table");
    const char *attribute = table ? "table:style-name" : "text:style-name";
    OdfXml::setAttribute(element, attribute,
        derivedStyle(table ? QStringLiteral("table") : QStringLiteral("paragraph"),
            OdfXml::attribute(element, attribute), masterPage,
            // Named after the page style: a free name at the first try.
            QStringLiteral("LetterPage_") + masterPage, nullptr, {}));
}
