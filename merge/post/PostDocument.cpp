/*
 * Gathers boxes of already fitted text and turns them into an OpenDocument text package. Adding a
 * box only stores it and raises the page count; the XML is built when save() runs, so boxes added
 * later need another save. The styles part sets the page size and the default font, while the
 * content part defines the frame and paragraph styles and then writes one carrier paragraph a
 * page, with that page's frames inside. Both parts begin with the same root opening and font
 * declaration.
 */
#include "merge/post/PostDocument.h"

#include "platform/document/PackageWriter.h"

#include <QSet>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

const QString fontName = QStringLiteral("Liberation Sans");

const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString svg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");

QString mm(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

QString pt(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("pt");
}

// One paragraph style for each size of text.
QString paragraphStyle(double pointSize)
{
    // The name carries the size in tenths of a point, so 10.5 gives "Address105". content() uses
    // it both to define a style and to refer to it, so the two stay in step.
    return QStringLiteral("Address%1").arg(qRound(pointSize * 10));
}

// Leaves the root element open for the caller, whose writeEndDocument() closes it. The namespaces
// are written before the root starts because QXmlStreamWriter then declares them on that next
// element, where the whole part can use them.
void startDocument(QXmlStreamWriter &xml, const QString &root)
{
    xml.setAutoFormatting(false);
    xml.writeStartDocument();
    xml.writeNamespace(office, QStringLiteral("office"));
    xml.writeNamespace(style, QStringLiteral("style"));
    xml.writeNamespace(text, QStringLiteral("text"));
    xml.writeNamespace(draw, QStringLiteral("draw"));
    xml.writeNamespace(fo, QStringLiteral("fo"));
    xml.writeNamespace(svg, QStringLiteral("svg"));
    xml.writeStartElement(office, root);
    xml.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.3"));
    xml.writeStartElement(office, QStringLiteral("font-face-decls"));
    xml.writeStartElement(style, QStringLiteral("font-face"));
    xml.writeAttribute(style, QStringLiteral("name"), fontName);
    xml.writeAttribute(svg, QStringLiteral("font-family"), QStringLiteral("'%1'").arg(fontName));
    xml.writeAttribute(style, QStringLiteral("font-family-generic"), QStringLiteral("swiss"));
    xml.writeAttribute(style, QStringLiteral("font-pitch"), QStringLiteral("variable"));
    xml.writeEndElement();
    xml.writeEndElement();
}

// Names the package itself and the two XML parts that save() adds; a further part added there
// needs an entry here too.
QByteArray manifest()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>\n");
}

} // namespace

PostDocument::PostDocument(double pageWidthMm, double pageHeightMm)
    : m_pageWidthMm(pageWidthMm)
    , m_pageHeightMm(pageHeightMm)
{
}

void PostDocument::addBox(int page, const QRectF &boxMm, const FittedText &fitted)
{
    m_boxes.append({ page, boxMm, fitted });
    // The count only grows, so boxes may arrive in any page order.
    m_pageCount = std::max(m_pageCount, page);
}

void PostDocument::setPageCount(int pages)
{
    // A number below the current count changes nothing: with a box on page 3, asking for 2 pages
    // still leaves 3.
    m_pageCount = std::max(m_pageCount, pages);
}

// Builds styles.xml from the page size alone; the styles that depend on the boxes are written by
// content().
QByteArray PostDocument::styles() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startDocument(xml, QStringLiteral("document-styles"));

    xml.writeStartElement(office, QStringLiteral("styles"));
    xml.writeStartElement(style, QStringLiteral("default-style"));
    xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("paragraph"));
    // An element begun with writeEmptyElement() takes the attributes that follow and closes
    // itself, so the end calls further down belong to its parents.
    xml.writeEmptyElement(style, QStringLiteral("text-properties"));
    xml.writeAttribute(style, QStringLiteral("font-name"), fontName);
    // This size applies to the page paragraphs of content(), which set none of their own, and
    // keeps their empty line small on a page without margins. Address lines carry their own size.
    xml.writeAttribute(fo, QStringLiteral("font-size"), QStringLiteral("4pt"));
    xml.writeAttribute(fo, QStringLiteral("language"), QStringLiteral("it"));
    xml.writeAttribute(fo, QStringLiteral("country"), QStringLiteral("IT"));
    xml.writeEndElement();
    xml.writeEndElement(); // styles

    xml.writeStartElement(office, QStringLiteral("automatic-styles"));
    xml.writeStartElement(style, QStringLiteral("page-layout"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("Sheet"));
    xml.writeEmptyElement(style, QStringLiteral("page-layout-properties"));
    xml.writeAttribute(fo, QStringLiteral("page-width"), mm(m_pageWidthMm));
    xml.writeAttribute(fo, QStringLiteral("page-height"), mm(m_pageHeightMm));
    // A square page counts as portrait; one of 220 x 110 mm is landscape.
    xml.writeAttribute(style, QStringLiteral("print-orientation"),
        m_pageWidthMm > m_pageHeightMm ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // The boxes place themselves; the body only carries one empty line a page.
    for (const char *margin : { "margin-top", "margin-bottom", "margin-left", "margin-right" })
        xml.writeAttribute(fo, QString::fromLatin1(margin), QStringLiteral("0mm"));
    xml.writeEndElement();
    xml.writeEndElement(); // automatic-styles

    xml.writeStartElement(office, QStringLiteral("master-styles"));
    xml.writeEmptyElement(style, QStringLiteral("master-page"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("Standard"));
    // Must repeat the name given to the page layout above, or the master page loses its size and
    // margins.
    xml.writeAttribute(style, QStringLiteral("page-layout-name"), QStringLiteral("Sheet"));
    xml.writeEndElement();

    xml.writeEndDocument();
    return bytes;
}

// Builds content.xml in two passes over the boxes: the first finds which text sizes need a style,
// the second writes the frames page by page.
QByteArray PostDocument::content() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startDocument(xml, QStringLiteral("document-content"));

    xml.writeStartElement(office, QStringLiteral("automatic-styles"));
    xml.writeStartElement(style, QStringLiteral("style"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("Box"));
    xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("graphic"));
    xml.writeEmptyElement(style, QStringLiteral("graphic-properties"));
    // Running through the text keeps a frame from pushing the carrier paragraph or other frames
    // aside, so each stays at its own coordinates.
    xml.writeAttribute(style, QStringLiteral("wrap"), QStringLiteral("run-through"));
    xml.writeAttribute(style, QStringLiteral("run-through"), QStringLiteral("foreground"));
    xml.writeAttribute(style, QStringLiteral("vertical-pos"), QStringLiteral("from-top"));
    // Positions are measured from the page's edge, vertically here and horizontally below, which
    // is how the box rectangles are given.
    xml.writeAttribute(style, QStringLiteral("vertical-rel"), QStringLiteral("page"));
    xml.writeAttribute(style, QStringLiteral("horizontal-pos"), QStringLiteral("from-left"));
    xml.writeAttribute(style, QStringLiteral("horizontal-rel"), QStringLiteral("page"));
    xml.writeAttribute(draw, QStringLiteral("textarea-vertical-align"), QStringLiteral("middle"));
    xml.writeAttribute(draw, QStringLiteral("fill"), QStringLiteral("none"));
    xml.writeAttribute(fo, QStringLiteral("border"), QStringLiteral("none"));
    // Without padding the text has the full box width, the same width the lines were fitted to;
    // the room round an address is taken off before the box is added.
    xml.writeAttribute(fo, QStringLiteral("padding"), QStringLiteral("0mm"));
    for (const char *margin : { "margin-top", "margin-bottom", "margin-left", "margin-right" })
        xml.writeAttribute(fo, QString::fromLatin1(margin), QStringLiteral("0mm"));
    xml.writeEndElement();

    // Each distinct size is listed once, in order of first use, so that a run of many labels at 11
    // pt defines a single style.
    QList<double> sizes;
    for (const Box &box : m_boxes) {
        if (!sizes.contains(box.text.pointSize))
            sizes.append(box.text.pointSize);
    }
    for (const double size : std::as_const(sizes)) {
        xml.writeStartElement(style, QStringLiteral("style"));
        xml.writeAttribute(style, QStringLiteral("name"), paragraphStyle(size));
        xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("paragraph"));
        xml.writeEmptyElement(style, QStringLiteral("paragraph-properties"));
        xml.writeAttribute(fo, QStringLiteral("margin-top"), QStringLiteral("0mm"));
        xml.writeAttribute(fo, QStringLiteral("margin-bottom"), QStringLiteral("0mm"));
        // Uses the same factor as the fitting, so the height taken matches the height allowed for:
        // 11 pt text gets lines of 13.20pt.
        xml.writeAttribute(fo, QStringLiteral("line-height"), pt(size * FittedText::lineSpacing));
        xml.writeEmptyElement(style, QStringLiteral("text-properties"));
        xml.writeAttribute(style, QStringLiteral("font-name"), fontName);
        xml.writeAttribute(fo, QStringLiteral("font-size"), pt(size));
        xml.writeEndElement();
    }
    xml.writeStartElement(style, QStringLiteral("style"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("NewPage"));
    xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("paragraph"));
    xml.writeEmptyElement(style, QStringLiteral("paragraph-properties"));
    // This break is what starts each page after the first.
    xml.writeAttribute(fo, QStringLiteral("break-before"), QStringLiteral("page"));
    xml.writeEndElement();
    xml.writeEndElement(); // automatic-styles

    xml.writeStartElement(office, QStringLiteral("body"));
    xml.writeStartElement(office, QStringLiteral("text"));
    // One paragraph a page holds that page's boxes, so every page they name
    // exists; the boxes place themselves relative to the page.
    QList<Box> boxes = m_boxes;
    // The loop below walks the boxes with one cursor and needs them in page order. A stable sort
    // also keeps boxes of one page in the order they were added, such as sender before address.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.page < b.page; });
    int number = 0;
    qsizetype next = 0;
    // At least one page is written even when no box was added, so the body is never without a
    // paragraph.
    for (int page = 1; page <= std::max(m_pageCount, 1); ++page) {
        xml.writeStartElement(text, QStringLiteral("p"));
        // The first paragraph already stands on page 1; a break there could leave a blank sheet in
        // front.
        if (page > 1)
            xml.writeAttribute(text, QStringLiteral("style-name"), QStringLiteral("NewPage"));
        // The cursor moves on only while the page matches, so box pages must start from 1: a box
        // on page 0 would sort first and hold back all the others.
        for (; next < boxes.size() && boxes.at(next).page == page; ++next) {
            const Box &box = boxes.at(next);
            xml.writeStartElement(draw, QStringLiteral("frame"));
            xml.writeAttribute(draw, QStringLiteral("style-name"), QStringLiteral("Box"));
            // Numbered through the whole document, not page by page, so that frame names stay
            // unique.
            xml.writeAttribute(draw, QStringLiteral("name"), QStringLiteral("Box%1").arg(++number));
            xml.writeAttribute(text, QStringLiteral("anchor-type"), QStringLiteral("paragraph"));
            xml.writeAttribute(svg, QStringLiteral("x"), mm(box.rect.x()));
            xml.writeAttribute(svg, QStringLiteral("y"), mm(box.rect.y()));
            xml.writeAttribute(svg, QStringLiteral("width"), mm(box.rect.width()));
            xml.writeAttribute(svg, QStringLiteral("height"), mm(box.rect.height()));
            xml.writeStartElement(draw, QStringLiteral("text-box"));
            for (const QString &line : box.text.lines) {
                xml.writeStartElement(text, QStringLiteral("p"));
                xml.writeAttribute(text, QStringLiteral("style-name"), paragraphStyle(box.text.pointSize));
                // Escapes characters such as & and <, so a company name holding them leaves the
                // XML well formed.
                xml.writeCharacters(line);
                xml.writeEndElement();
            }
            xml.writeEndElement(); // text-box
            xml.writeEndElement(); // frame
        }
        xml.writeEndElement(); // p
    }
    xml.writeEndElement(); // text
    xml.writeEndElement(); // body
    xml.writeEndDocument();
    return bytes;
}

void PostDocument::save(const QString &odtPath) const
{
    // ODF wants the mimetype entry first and uncompressed, so that the file type can be recognised
    // from the first bytes of the package. Keep this order when adding parts.
    PackageWriter package;
    package.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text"),
        PackageWriter::Compression::Store);
    package.add(QStringLiteral("content.xml"), content(), PackageWriter::Compression::Deflate);
    package.add(QStringLiteral("styles.xml"), styles(), PackageWriter::Compression::Deflate);
    package.add(QStringLiteral("META-INF/manifest.xml"), manifest(), PackageWriter::Compression::Deflate);
    package.save(odtPath);
}
