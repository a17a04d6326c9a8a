/*
 * Builds small OpenDocument text packages from strings and reads finished ones back to count where
 * new pages start. Writing joins two generated XML parts with a fixed manifest and hands them to
 * the zip helper; both parts share one set of namespace declarations, and the body paragraphs use
 * the "Standard" style that the styles part defines. Counting goes the other way: the styles of
 * both parts are gathered into one table, then the top-level blocks of the body are walked in
 * order and each block's style is resolved through its parents. The result depends on that order,
 * since a break can belong to the block before.
 */
#include "tests/merge/OdtFixture.h"

#include "tests/document/OdfFixture.h"
#include "platform/document/OdfNamespaces.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <pugixml.hpp>
#include <stdexcept>

namespace {

// Attributes for both root elements. The version follows after a space, so the string can stand
// directly before the closing bracket of the tag.
const QString namespaces = QString::fromLatin1(OdfNamespaces) + QStringLiteral(" office:version=\"1.3\"");

// Paragraph text is escaped, so a name such as "Verdi & Figli" stays well-formed XML and reads
// back unchanged. An empty list gives a body with no paragraphs.
QByteArray contentXml(const QStringList &paragraphs)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content ")
        + namespaces + QStringLiteral("><office:body><office:text>");
    for (const QString &paragraph : paragraphs)
        xml += QStringLiteral("<text:p text:style-name=\"Standard\">") + paragraph.toHtmlEscaped()
            + QStringLiteral("</text:p>");
    xml += QStringLiteral("</office:text></office:body></office:document-content>");
    return xml.toUtf8();
}

// The header goes inside the master page, between its opening and closing tags, so those tags are
// added separately. With an empty text there is no header element at all, rather than an empty
// one.
QByteArray stylesXml(const QString &headerText)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles ")
        + namespaces
        + QStringLiteral("><office:styles><style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
                         "</office:styles><office:automatic-styles><style:page-layout style:name=\"pm1\">"
                         "<style:page-layout-properties fo:page-width=\"21cm\" fo:page-height=\"29.7cm\"/>"
                         "</style:page-layout></office:automatic-styles><office:master-styles>"
                         "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">");
    if (!headerText.isEmpty())
        xml += QStringLiteral("<style:header><text:p>") + headerText.toHtmlEscaped()
            + QStringLiteral("</text:p></style:header>");
    xml += QStringLiteral("</style:master-page></office:master-styles></office:document-styles>");
    return xml.toUtf8();
}

// Lists the package itself and its two XML parts. A part added to the package in write() needs an
// entry here as well.
const QByteArray manifestXml
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.3\">"
      "<manifest:file-entry manifest:full-path=\"/\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";

// What one style says about page starts. The same struct also holds the sum over a chain of
// parents, where `parent` stays empty.
struct StyleInfo
{
    QString parent;
    bool breakBefore = false;
    bool breakAfter = false;
    bool ownMasterPage = false;
};

// Adds the named styles of one container to the table. A later insert replaces an earlier one of
// the same name, so the order in which the containers are passed decides which definition counts.
void collectStyles(const pugi::xml_node &container, QHash<QString, StyleInfo> &styles)
{
    for (const pugi::xml_node &style : container.children("style:style")) {
        StyleInfo info;
        info.parent = QString::fromUtf8(style.attribute("style:parent-style-name").value());
        info.ownMasterPage = !QByteArray(style.attribute("style:master-page-name").value()).isEmpty();
        // Paragraph and table styles keep their breaks in different child elements. A child that
        // is absent gives a null node, whose attributes read as empty text, so both can be tried
        // on any style.
        for (const char *properties : { "style:paragraph-properties", "style:table-properties" }) {
            const pugi::xml_node node = style.child(properties);
            info.breakBefore |= QByteArray(node.attribute("fo:break-before").value()) == "page";
            info.breakAfter |= QByteArray(node.attribute("fo:break-after").value()) == "page";
        }
        styles.insert(QString::fromUtf8(style.attribute("style:name").value()), info);
    }
}

// Follows the parent names and adds up the flags: a break set on a parent reaches its children,
// and a child does not switch it off. An unknown or empty name ends the walk with what was
// gathered so far.
StyleInfo resolved(const QHash<QString, StyleInfo> &styles, QString name)
{
    StyleInfo result;
    // The depth limit ends the walk when styles name each other as parents in a circle.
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
    const QByteArray name = block.name();
    if (name == "text:p" || name == "text:h" || name == "table:table")
        return block;
    // Searches depth first in document order, so a list yields the paragraph of its first item. A
    // block with no paragraph, heading or table inside gives a null node, which the page count
    // skips.
    for (const pugi::xml_node &child : block.children()) {
        if (const pugi::xml_node found = layoutStart(child))
            return found;
    }
    return {};
}

QString styleOf(const pugi::xml_node &node)
{
    // Tables name their style with an attribute of another namespace than paragraphs and headings
    // do.
    const char *attribute = QByteArray(node.name()) == "table:table" ? "table:style-name" : "text:style-name";
    return QString::fromUtf8(node.attribute(attribute).value());
}

} // namespace

namespace OdtFixture {

bool write(const QString &path, const QStringList &paragraphs, const QString &headerText)
{
    try {
        // The mimetype entry comes first, as OpenDocument packages expect. Its text matches the
        // media type that the manifest gives for the root.
        OdfFixture::writeZip(path,
            { { QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text") },
                { QStringLiteral("content.xml"), contentXml(paragraphs) },
                { QStringLiteral("styles.xml"), stylesXml(headerText) },
                { QStringLiteral("META-INF/manifest.xml"), manifestXml } },
            QStringLiteral("mimetype"));
    } catch (const std::runtime_error &) {
        return false;
    }
    return true;
}

QString readPart(const QString &odtPath, const QString &partName)
{
    return QString::fromUtf8(OdfFixture::content(odtPath, partName));
}

int pageBreakCount(const QString &odtPath)
{
    pugi::xml_document content;
    pugi::xml_document styles;
    // A content part that is missing or malformed gives -1, which no real count can equal, so a
    // test that expects 0 breaks still fails on a broken file.
    if (!content.load_string(readPart(odtPath, QStringLiteral("content.xml")).toUtf8().constData()))
        return -1;
    styles.load_string(readPart(odtPath, QStringLiteral("styles.xml")).toUtf8().constData());

    // The content part is collected last: its automatic styles replace any of the same name from
    // the styles part, which suits the paragraphs looked up here.
    QHash<QString, StyleInfo> known;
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
        if (!start)
            continue;
        const StyleInfo style = resolved(known, styleOf(start));
        // Each boundary between two blocks counts once, even when the block before breaks after
        // itself and this one breaks before. With three paragraphs, the second breaking before and
        // after, the count is 2: one at the second, one at the third.
        if (!first && (previousBreaksAfter || style.breakBefore || style.ownMasterPage))
            ++breaks;
        first = false;
        // Kept for the next block that has a layout start; blocks skipped above leave it as it
        // was.
        previousBreaksAfter = style.breakAfter;
    }
    // A break after the last block still starts a page.
    return previousBreaksAfter ? breaks + 1 : breaks;
}

} // namespace OdtFixture
