/*
 * Extracts the text and the page breaks of an .odt from its raw XML, which OdfFixture::content()
 * unpacks. The text is streamed from content.xml alone. Page breaks need whole trees of both
 * content.xml and styles.xml: the styles are first gathered into one table, then each top-level
 * block is looked up through its parent styles.
 */
#include "tests/support/odf/OdfText.h"

#include "tests/support/odf/OdfFixture.h"

#include <QHash>
#include <QXmlStreamReader>
#include <pugixml.hpp>

namespace {

// The page-break facts a style states itself; resolved() adds those of its parents.
struct StyleInfo
{
    QString parent;
    bool breakBefore = false;
    bool breakAfter = false;
    bool ownMasterPage = false;
};

// Styles are keyed by name alone, and a later one replaces an earlier one of the same name, so the
// order of the calls decides which wins.
void collectStyles(const pugi::xml_node &container, QHash<QString, StyleInfo> &styles)
{
    for (const pugi::xml_node &style : container.children("style:style")) {
        StyleInfo info;
        info.parent = QString::fromUtf8(style.attribute("style:parent-style-name").value());
        info.ownMasterPage = !QByteArray(style.attribute("style:master-page-name").value()).isEmpty();
        // Paragraph and table styles keep their breaks in different child elements. An absent
        // element reads as an empty value in pugixml, so both can be tried on any style. Only
        // "page" counts; a column break does not.
        for (const char *properties : { "style:paragraph-properties", "style:table-properties" }) {
            const pugi::xml_node node = style.child(properties);
            info.breakBefore |= QByteArray(node.attribute("fo:break-before").value()) == "page";
            info.breakAfter |= QByteArray(node.attribute("fo:break-after").value()) == "page";
        }
        styles.insert(QString::fromUtf8(style.attribute("style:name").value()), info);
    }
}

StyleInfo resolved(const QHash<QString, StyleInfo> &styles, QString name)
{
    StyleInfo result;
    // Walks up the parents and gathers their flags until a name is unknown. The limit of 20 ends
    // the walk when styles name each other as parents. A block with an unknown style gets no
    // flags.
    for (int depth = 0; depth < 20 && styles.contains(name); ++depth) {
        const StyleInfo &info = styles[name];
        result.breakBefore |= info.breakBefore;
        result.breakAfter |= info.breakAfter;
        result.ownMasterPage |= info.ownMasterPage;
        name = info.parent;
    }
    return result;
}

// Where a block's layout starts: itself, or its first paragraph or table.
pugi::xml_node layoutStart(const pugi::xml_node &block)
{
    // Searches depth first in document order, so a list or section is judged by its first
    // paragraph. A table is returned itself, not the paragraph in its first cell, because its own
    // style carries the break.
    const QByteArray name = block.name();
    if (name == "text:p" || name == "text:h" || name == "table:table")
        return block;
    for (const pugi::xml_node &child : block.children()) {
        if (const pugi::xml_node found = layoutStart(child))
            return found;
    }
    // A null node marks a block without paragraph or table, such as a group of declarations; the
    // caller skips it.
    return {};
}

QString styleOf(const pugi::xml_node &node)
{
    const char *attribute = QByteArray(node.name()) == "table:table" ? "table:style-name" : "text:style-name";
    return QString::fromUtf8(node.attribute(attribute).value());
}

} // namespace

namespace OdfText {

QStringList paragraphs(const QString &odtPath)
{
    QStringList result;
    QXmlStreamReader xml(OdfFixture::content(odtPath, QStringLiteral("content.xml")));
    QString current;
    int depth = 0; // inside a paragraph or heading
    while (!xml.atEnd()) {
        xml.readNext();
        // name() is the local name without its prefix, and is empty for character data.
        const bool block = xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h");
        if (xml.isStartElement()) {
            // The counter rises for every paragraph, but only the outermost one clears the text,
            // so a paragraph in a text box adds to the one around it. A space element with a count
            // of 3 adds three blanks; without a count the conversion gives 0, which is raised to
            // 1.
            if (block && depth++ == 0)
                current.clear();
            else if (depth > 0 && xml.name() == QLatin1String("s"))
                current += QString(
                    qMax(1, xml.attributes().value(QLatin1String("text:c")).toInt()), QLatin1Char(' '));
            else if (depth > 0 && xml.name() == QLatin1String("tab"))
                current += QLatin1Char('\t');
            else if (depth > 0 && xml.name() == QLatin1String("line-break"))
                current += QLatin1Char('\n');
        } else if (xml.isEndElement() && block && --depth == 0) {
            // Only the end of the outermost paragraph stores the text. An empty paragraph is kept
            // as an empty string, so positions in the list match the document.
            result << current;
        } else if (xml.isCharacters() && depth > 0) {
            // Character data between paragraphs, such as indentation, is dropped.
            current += xml.text();
        }
    }
    return result;
}

int pageBreakCount(const QString &odtPath)
{
    pugi::xml_document content;
    pugi::xml_document styles;
    const QByteArray contentXml = OdfFixture::content(odtPath, QStringLiteral("content.xml"));
    const QByteArray stylesXml = OdfFixture::content(odtPath, QStringLiteral("styles.xml"));
    // Only content.xml is required. If styles.xml does not load, its tree stays empty and the
    // first two collectStyles() calls find nothing.
    if (!content.load_buffer(contentXml.constData(), size_t(contentXml.size())))
        return -1;
    styles.load_buffer(stylesXml.constData(), size_t(stylesXml.size()));

    QHash<QString, StyleInfo> known;
    // From the most general to the most specific: the automatic styles of content.xml come last
    // and win over equal names, since the body refers to them.
    collectStyles(styles.child("office:document-styles").child("office:styles"), known);
    collectStyles(styles.child("office:document-styles").child("office:automatic-styles"), known);
    collectStyles(content.child("office:document-content").child("office:automatic-styles"), known);

    const pugi::xml_node body
        = content.child("office:document-content").child("office:body").child("office:text");
    int breaks = 0;
    bool first = true;
    bool previousBreaksAfter = false;
    for (const pugi::xml_node &block : body.children()) {
        const pugi::xml_node start = layoutStart(block);
        // Skipped blocks leave `first` and `previousBreaksAfter` alone, so declarations ahead of
        // the text do not count as the first block.
        if (!start)
            continue;
        const StyleInfo style = resolved(known, styleOf(start));
        // One boundary counts once even if both sides ask for a break. With blocks plain,
        // break-after and break-before, only the step to the third adds one, and the result is 1.
        if (!first && (previousBreaksAfter || style.breakBefore || style.ownMasterPage))
            ++breaks;
        first = false;
        previousBreaksAfter = style.breakAfter;
    }
    // A break after the last block still starts a page.
    return previousBreaksAfter ? breaks + 1 : breaks;
}

} // namespace OdfText
