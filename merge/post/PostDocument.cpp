/*
 * Builds an OpenDocument text whose boxes of fitted text, lines and outlines lie at exact places
 * on pages of a given size. The add calls only collect boxes and shapes and raise the page count;
 * save then has content and styles turn them into XML and packs the result. Without a grid each
 * box becomes a frame placed from the page's corner, and with one each page becomes a table whose
 * cells hold the boxes. Styles are tied to their uses by name alone, so the functions that write a
 * style and those that refer to it have to agree.
 */
#include "merge/post/PostDocument.h"

#include "platform/document/PackageWriter.h"

#include <QHash>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace {

// The font whose widths FittedText measures; with another one, lines that were found to fit could
// wrap again.
const QString fontName = QStringLiteral("Liberation Sans");

// Elements and attributes are written with these addresses, and the writer puts in the prefix that
// startDocument declares for each.
const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString svg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");

QString mm(double value)
{
    // Fixed notation with a decimal point, as the format requires whatever the system's language:
    // 63.5 gives "63.50mm".
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

QString pt(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("pt");
}

// One paragraph style for each size of text.
QString paragraphStyle(double pointSize)
{
    // In tenths of a point, so that half sizes stay apart without a decimal point in the name: 10
    // gives "Address100" and 10.5 "Address105".
    return QStringLiteral("Address%1").arg(qRound(pointSize * 10));
}

// Writes what content.xml and styles.xml have in common and leaves the root element open; the
// caller adds its parts and closes the root with writeEndDocument.
void startDocument(QXmlStreamWriter &xml, const QString &root)
{
    // Line breaks and indents put between elements could end up as blanks in the text.
    xml.setAutoFormatting(false);
    xml.writeStartDocument();
    // Declared before the root is opened, the namespaces are attached to the root and hold for the
    // whole document.
    xml.writeNamespace(office, QStringLiteral("office"));
    xml.writeNamespace(style, QStringLiteral("style"));
    xml.writeNamespace(text, QStringLiteral("text"));
    xml.writeNamespace(draw, QStringLiteral("draw"));
    xml.writeNamespace(fo, QStringLiteral("fo"));
    xml.writeNamespace(svg, QStringLiteral("svg"));
    xml.writeNamespace(table, QStringLiteral("table"));
    xml.writeStartElement(office, root);
    xml.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.3"));
    xml.writeStartElement(office, QStringLiteral("font-face-decls"));
    xml.writeStartElement(style, QStringLiteral("font-face"));
    xml.writeAttribute(style, QStringLiteral("name"), fontName);
    // The quotes keep the two words together as one family name.
    xml.writeAttribute(svg, QStringLiteral("font-family"), QStringLiteral("'%1'").arg(fontName));
    xml.writeAttribute(style, QStringLiteral("font-family-generic"), QStringLiteral("swiss"));
    xml.writeAttribute(style, QStringLiteral("font-pitch"), QStringLiteral("variable"));
    xml.writeEndElement();
    xml.writeEndElement();
}

// Opens a style:style element; the caller writes its properties and ends it.
void startStyle(QXmlStreamWriter &xml, const QString &name, const QString &family)
{
    // The properties are written with writeEmptyElement: the attributes that follow belong to that
    // element, which needs no end of its own. The caller's single writeEndElement therefore closes
    // this style.
    xml.writeStartElement(style, QStringLiteral("style"));
    xml.writeAttribute(style, QStringLiteral("name"), name);
    xml.writeAttribute(style, QStringLiteral("family"), family);
}

// The order is top, left, right, bottom, unlike that of the attributes written.
void writeMargins(QXmlStreamWriter &xml, double top, double left, double right, double bottom)
{
    xml.writeAttribute(fo, QStringLiteral("margin-top"), mm(top));
    xml.writeAttribute(fo, QStringLiteral("margin-bottom"), mm(bottom));
    xml.writeAttribute(fo, QStringLiteral("margin-left"), mm(left));
    xml.writeAttribute(fo, QStringLiteral("margin-right"), mm(right));
}

void writeLines(QXmlStreamWriter &xml, const FittedText &fitted)
{
    // A paragraph for each line keeps the breaks where FittedText made them.
    for (const QString &line : fitted.lines) {
        xml.writeStartElement(text, QStringLiteral("p"));
        xml.writeAttribute(text, QStringLiteral("style-name"), paragraphStyle(fitted.pointSize));
        xml.writeCharacters(line);
        xml.writeEndElement();
    }
}

// The room between a box and the edges of its cell, in hundredths of a
// millimetre, so that equal boxes share one cell style.
struct Padding
{
    // Whole numbers, so that == is exact; paddings in fractions of a millimetre could differ by
    // rounding and never be found again in the list.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Padding &) const = default;
};

// Cells are counted row by row: with three columns, index 4 is column 1 of row 1. Each edge list
// has one entry more than there are columns or rows, as the far side is read at + 1.
QRectF cellRect(const PostDocument::Grid &grid, int index)
{
    const int column = index % grid.columns();
    const int row = index / grid.columns();
    return QRectF(QPointF(grid.columnEdges.at(column), grid.rowEdges.at(row)),
        QPointF(grid.columnEdges.at(column + 1), grid.rowEdges.at(row + 1)));
}

// The edge before `at` in `edges`, as an index from 0 to edges.size() - 2.
int slotOf(const QList<double> &edges, double at)
{
    // With edges 0, 70, 140, 210, a point at 105 stops in slot 1. A point before the first edge
    // gives slot 0 and one past the last edge gives the last slot, so the result is a slot the
    // grid has.
    int slot = 0;
    while (slot + 2 < edges.size() && at >= edges.at(slot + 1))
        ++slot;
    return slot;
}

// The centre decides, so a box that reaches slightly over an edge through rounding still gets the
// cell it mostly covers.
int cellOf(const PostDocument::Grid &grid, const QRectF &box)
{
    return slotOf(grid.rowEdges, box.center().y()) * grid.columns()
        + slotOf(grid.columnEdges, box.center().x());
}

// The office keeps lengths in twips, rounded: each row or column is as long
// as its edges are apart once both are floored to twips, so the rounding
// never adds up (rows rounded up would make a sheet as high as the page
// spill onto a page of its own).
QString twipLength(const QList<double> &edges, int slot)
{
    constexpr double twipsPerMm = 1440 / 25.4;
    // Row edges at 0.5, 37.5 and 74.5 mm floor to 28, 2125 and 4223 twips, so two rows of 37 mm
    // become 2097 and 2098 twips, written as 104.85pt and 104.90pt. A twip is 0.05 pt, so the two
    // decimals of pt lose nothing. The lengths add up to the distance between the outer edges in
    // twips.
    return pt((std::floor(edges.at(slot + 1) * twipsPerMm) - std::floor(edges.at(slot) * twipsPerMm)) / 20);
}

// A box from 75 to 135 mm in a cell from 70 to 140 mm gets 500 on the left and on the right. Where
// a box sticks out of its cell the room would be negative, so it is taken as zero.
Padding paddingOf(const PostDocument::Grid &grid, const QRectF &box)
{
    const QRectF cell = cellRect(grid, cellOf(grid, box));
    const auto hundredths = [](double mm) { return std::max(0, int(std::lround(mm * 100))); };
    return { hundredths(box.left() - cell.left()), hundredths(box.top() - cell.top()),
        hundredths(cell.right() - box.right()), hundredths(cell.bottom() - box.bottom()) };
}

// The paddings the boxes need, each once; the first serves empty cells too.
QList<Padding> cellPaddings(const PostDocument::Grid &grid, const QList<PostDocument::Box> &boxes)
{
    // The position in this list is the number in the style's name. writeGridStyles and writeTables
    // therefore need lists made from the same boxes in the same order.
    QList<Padding> paddings;
    for (const PostDocument::Box &box : boxes) {
        if (const Padding padding = paddingOf(grid, box.rect); !paddings.contains(padding))
            paddings.append(padding);
    }
    // Without boxes the list still needs an entry, because empty cells refer to style 0.
    if (paddings.isEmpty())
        paddings.append(Padding());
    return paddings;
}

QString cellStyle(qsizetype padding)
{
    return QStringLiteral("Cell%1").arg(padding);
}

// Tables the width of the grid, rows of the cells' height that never
// break, cells that centre their text; a hidden last paragraph.
void writeGridStyles(QXmlStreamWriter &xml, const PostDocument::Grid &grid, const QList<Padding> &paddings)
{
    // The first table stands on the page the document opens with; the others each begin a new
    // page.
    for (const bool first : { true, false }) {
        startStyle(
            xml, first ? QStringLiteral("FirstSheet") : QStringLiteral("NextSheet"), QStringLiteral("table"));
        xml.writeEmptyElement(style, QStringLiteral("table-properties"));
        xml.writeAttribute(
            style, QStringLiteral("width"), mm(grid.columnEdges.last() - grid.columnEdges.first()));
        // With the alignment "margins" the table would fill the space between the page's margins
        // instead of keeping the width given.
        xml.writeAttribute(table, QStringLiteral("align"), QStringLiteral("left"));
        writeMargins(xml, 0, 0, 0, 0);
        if (!first)
            xml.writeAttribute(fo, QStringLiteral("break-before"), QStringLiteral("page"));
        xml.writeEndElement();
    }
    // The number in the name is the column's place in the grid, which writeTables uses to refer to
    // the style; the rows below work alike.
    for (int column = 0; column < grid.columns(); ++column) {
        startStyle(xml, QStringLiteral("Column%1").arg(column), QStringLiteral("table-column"));
        xml.writeEmptyElement(style, QStringLiteral("table-column-properties"));
        xml.writeAttribute(style, QStringLiteral("column-width"), twipLength(grid.columnEdges, column));
        xml.writeEndElement();
    }
    for (int row = 0; row < grid.rows(); ++row) {
        startStyle(xml, QStringLiteral("Row%1").arg(row), QStringLiteral("table-row"));
        xml.writeEmptyElement(style, QStringLiteral("table-row-properties"));
        // An exact height. With a minimum one (min-row-height), a long text could stretch its row
        // and push the labels below out of place.
        xml.writeAttribute(style, QStringLiteral("row-height"), twipLength(grid.rowEdges, row));
        xml.writeAttribute(fo, QStringLiteral("keep-together"), QStringLiteral("always"));
        xml.writeEndElement();
    }
    // The padding leaves the cell's content exactly the area of the box, and the text is centred
    // within that.
    for (qsizetype i = 0; i < paddings.size(); ++i) {
        const Padding &padding = paddings.at(i);
        startStyle(xml, cellStyle(i), QStringLiteral("table-cell"));
        xml.writeEmptyElement(style, QStringLiteral("table-cell-properties"));
        xml.writeAttribute(style, QStringLiteral("vertical-align"), QStringLiteral("middle"));
        xml.writeAttribute(fo, QStringLiteral("border"), QStringLiteral("none"));
        xml.writeAttribute(fo, QStringLiteral("padding-left"), mm(padding.left / 100.0));
        xml.writeAttribute(fo, QStringLiteral("padding-top"), mm(padding.top / 100.0));
        xml.writeAttribute(fo, QStringLiteral("padding-right"), mm(padding.right / 100.0));
        xml.writeAttribute(fo, QStringLiteral("padding-bottom"), mm(padding.bottom / 100.0));
        xml.writeEndElement();
    }
    // The style of the paragraph after the last table: hidden, and almost without height in case
    // it is laid out all the same.
    startStyle(xml, QStringLiteral("End"), QStringLiteral("paragraph"));
    xml.writeEmptyElement(style, QStringLiteral("paragraph-properties"));
    xml.writeAttribute(fo, QStringLiteral("line-height"), QStringLiteral("0.1mm"));
    xml.writeEmptyElement(style, QStringLiteral("text-properties"));
    xml.writeAttribute(fo, QStringLiteral("font-size"), QStringLiteral("1pt"));
    xml.writeAttribute(text, QStringLiteral("display"), QStringLiteral("none"));
    xml.writeEndElement();
}

QByteArray manifest()
{
    // The paths have to match the names save gives the entries, and the type of "/" has to be the
    // one in the mimetype entry.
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

// Pages count from 1. writeFrames and writeTables begin there and take the sorted boxes in turn,
// so a box on a lower page would hold up those after it.
void PostDocument::addBox(int page, const QRectF &boxMm, const FittedText &fitted)
{
    m_boxes.append({ page, boxMm, fitted });
    m_pageCount = std::max(m_pageCount, page);
}

void PostDocument::setPageCount(int pages)
{
    // Never lowers the count, so pages that already have boxes stay; a higher number adds pages
    // with nothing on them.
    m_pageCount = std::max(m_pageCount, pages);
}

void PostDocument::addLine(int page, const QLineF &lineMm)
{
    // The empty rectangle marks the shape as a line when writeFrames chooses the element.
    m_shapes.append({ page, lineMm, QRectF() });
    m_pageCount = std::max(m_pageCount, page);
}

void PostDocument::addOutline(int page, const QRectF &rectMm)
{
    // The rectangle needs a width and a height above zero, or writeFrames takes the shape for a
    // line.
    m_shapes.append({ page, QLineF(), rectMm });
    m_pageCount = std::max(m_pageCount, page);
}

// From here on content writes tables instead of frames, and styles takes the page margins from the
// grid's edges. The edges have to ascend and are measured from the page's corner. Shapes are drawn
// by writeFrames alone, so a document with a grid shows none.
void PostDocument::setGrid(const Grid &grid)
{
    m_grid = grid;
}

QByteArray PostDocument::styles() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startDocument(xml, QStringLiteral("document-styles"));

    xml.writeStartElement(office, QStringLiteral("styles"));
    xml.writeStartElement(style, QStringLiteral("default-style"));
    xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("paragraph"));
    xml.writeEmptyElement(style, QStringLiteral("text-properties"));
    xml.writeAttribute(style, QStringLiteral("font-name"), fontName);
    // Holds for paragraphs whose style gives no size, such as those in empty cells and those that
    // carry a page's frames; small, so that they take little room.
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
    // Follows from the lengths: a 220 x 110 mm envelope is landscape, a 210 x 297 mm sheet
    // portrait.
    xml.writeAttribute(style, QStringLiteral("print-orientation"),
        m_pageWidthMm > m_pageHeightMm ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // Frames place themselves, a page's empty line beside them; a grid's
    // table starts where the page's margins end.
    const QRectF area = m_grid ? QRectF(QPointF(m_grid->columnEdges.first(), m_grid->rowEdges.first()),
                            QPointF(m_grid->columnEdges.last(), m_grid->rowEdges.first()))
                               : QRectF();
    // A grid from 7.5 to 203 mm on a 210 mm page gives margins of 7.5 mm on the left and 7 mm on
    // the right. The bottom margin stays zero, so that the last row may reach the end of the page.
    writeMargins(xml, area.top(), area.left(), m_grid ? m_pageWidthMm - area.right() : 0, 0);
    xml.writeEndElement();
    xml.writeEndElement(); // automatic-styles

    xml.writeStartElement(office, QStringLiteral("master-styles"));
    xml.writeEmptyElement(style, QStringLiteral("master-page"));
    // No paragraph or table asks for a master page by name, so this single one serves the whole
    // document.
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("Standard"));
    xml.writeAttribute(style, QStringLiteral("page-layout-name"), QStringLiteral("Sheet"));
    xml.writeEndElement();

    xml.writeEndDocument();
    return bytes;
}

QByteArray PostDocument::content() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startDocument(xml, QStringLiteral("document-content"));

    QList<Box> boxes = m_boxes;
    // The writers go through the list once, page by page, and need it in page order. The sort is
    // stable, so the boxes of one page keep the order in which they were added.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.page < b.page; });

    xml.writeStartElement(office, QStringLiteral("automatic-styles"));
    startStyle(xml, QStringLiteral("Box"), QStringLiteral("graphic"));
    xml.writeEmptyElement(style, QStringLiteral("graphic-properties"));
    // The frames lie over the text without pushing it aside, so the paragraph that carries them
    // stays where it is.
    xml.writeAttribute(style, QStringLiteral("wrap"), QStringLiteral("run-through"));
    xml.writeAttribute(style, QStringLiteral("run-through"), QStringLiteral("foreground"));
    // Positions count from the page's top left corner, not from the paragraph the frame is
    // anchored to, so a box's rectangle can be written as it is.
    xml.writeAttribute(style, QStringLiteral("vertical-pos"), QStringLiteral("from-top"));
    xml.writeAttribute(style, QStringLiteral("vertical-rel"), QStringLiteral("page"));
    xml.writeAttribute(style, QStringLiteral("horizontal-pos"), QStringLiteral("from-left"));
    xml.writeAttribute(style, QStringLiteral("horizontal-rel"), QStringLiteral("page"));
    // Centres the lines in the height of the box, as the grid's cells do.
    xml.writeAttribute(draw, QStringLiteral("textarea-vertical-align"), QStringLiteral("middle"));
    xml.writeAttribute(draw, QStringLiteral("fill"), QStringLiteral("none"));
    // Without it the office draws its default blue line round the frame,
    // whatever the border says.
    xml.writeAttribute(draw, QStringLiteral("stroke"), QStringLiteral("none"));
    xml.writeAttribute(fo, QStringLiteral("border"), QStringLiteral("none"));
    xml.writeAttribute(fo, QStringLiteral("padding"), QStringLiteral("0mm"));
    writeMargins(xml, 0, 0, 0, 0);
    xml.writeEndElement();
    if (!m_shapes.isEmpty()) {
        // Needs no position settings like those of the boxes: writeFrames anchors the shapes to
        // their page directly.
        startStyle(xml, QStringLiteral("Line"), QStringLiteral("graphic"));
        xml.writeEmptyElement(style, QStringLiteral("graphic-properties"));
        xml.writeAttribute(style, QStringLiteral("wrap"), QStringLiteral("run-through"));
        xml.writeAttribute(style, QStringLiteral("run-through"), QStringLiteral("foreground"));
        xml.writeAttribute(draw, QStringLiteral("stroke"), QStringLiteral("solid"));
        xml.writeAttribute(svg, QStringLiteral("stroke-color"), QStringLiteral("#000000"));
        xml.writeAttribute(svg, QStringLiteral("stroke-width"), QStringLiteral("0.1mm"));
        xml.writeAttribute(draw, QStringLiteral("fill"), QStringLiteral("none"));
        xml.writeAttribute(draw, QStringLiteral("shadow"), QStringLiteral("hidden"));
        xml.writeEndElement();
    }

    // The sizes in use, each once, since every style needs a name of its own; writeLines refers to
    // them through paragraphStyle.
    QList<double> sizes;
    for (const Box &box : m_boxes) {
        if (!sizes.contains(box.text.pointSize))
            sizes.append(box.text.pointSize);
    }
    for (const double size : std::as_const(sizes)) {
        startStyle(xml, paragraphStyle(size), QStringLiteral("paragraph"));
        xml.writeEmptyElement(style, QStringLiteral("paragraph-properties"));
        xml.writeAttribute(fo, QStringLiteral("margin-top"), QStringLiteral("0mm"));
        xml.writeAttribute(fo, QStringLiteral("margin-bottom"), QStringLiteral("0mm"));
        // The same factor FittedText::fit counted with: at 10 pt each line takes 12.00pt. Any
        // other height, or margins between paragraphs, could make lines that were found to fit run
        // out of their box.
        xml.writeAttribute(fo, QStringLiteral("line-height"), pt(size * FittedText::lineSpacing));
        xml.writeEmptyElement(style, QStringLiteral("text-properties"));
        xml.writeAttribute(style, QStringLiteral("font-name"), fontName);
        xml.writeAttribute(fo, QStringLiteral("font-size"), pt(size));
        xml.writeEndElement();
    }
    // Used by writeFrames for the paragraph that opens each page after the first.
    startStyle(xml, QStringLiteral("NewPage"), QStringLiteral("paragraph"));
    xml.writeEmptyElement(style, QStringLiteral("paragraph-properties"));
    xml.writeAttribute(fo, QStringLiteral("break-before"), QStringLiteral("page"));
    xml.writeEndElement();
    // Both this call and writeTables get the sorted boxes, so the cell style numbers agree.
    if (m_grid)
        writeGridStyles(xml, *m_grid, cellPaddings(*m_grid, boxes));
    xml.writeEndElement(); // automatic-styles

    xml.writeStartElement(office, QStringLiteral("body"));
    xml.writeStartElement(office, QStringLiteral("text"));
    if (m_grid)
        writeTables(xml, boxes);
    else
        writeFrames(xml, boxes);
    xml.writeEndElement(); // text
    xml.writeEndElement(); // body
    xml.writeEndDocument();
    return bytes;
}

void PostDocument::writeFrames(QXmlStreamWriter &xml, const QList<Box> &boxes) const
{
    // One paragraph a page holds that page's boxes, so every page they name
    // exists; the boxes place themselves relative to the page.
    int number = 0;
    qsizetype next = 0;
    // At least one page, even when nothing was added.
    for (int page = 1; page <= std::max(m_pageCount, 1); ++page) {
        xml.writeStartElement(text, QStringLiteral("p"));
        if (page > 1)
            xml.writeAttribute(text, QStringLiteral("style-name"), QStringLiteral("NewPage"));
        // Goes on from where the page before stopped; the loop relies on the order content has
        // sorted the boxes into.
        for (; next < boxes.size() && boxes.at(next).page == page; ++next) {
            const Box &box = boxes.at(next);
            xml.writeStartElement(draw, QStringLiteral("frame"));
            xml.writeAttribute(draw, QStringLiteral("style-name"), QStringLiteral("Box"));
            // The counter runs on across pages, so that no two frames share a name.
            xml.writeAttribute(draw, QStringLiteral("name"), QStringLiteral("Box%1").arg(++number));
            xml.writeAttribute(text, QStringLiteral("anchor-type"), QStringLiteral("paragraph"));
            xml.writeAttribute(svg, QStringLiteral("x"), mm(box.rect.x()));
            xml.writeAttribute(svg, QStringLiteral("y"), mm(box.rect.y()));
            xml.writeAttribute(svg, QStringLiteral("width"), mm(box.rect.width()));
            xml.writeAttribute(svg, QStringLiteral("height"), mm(box.rect.height()));
            xml.writeStartElement(draw, QStringLiteral("text-box"));
            writeLines(xml, box.text);
            xml.writeEndElement(); // text-box
            xml.writeEndElement(); // frame
        }
        // The shapes are not sorted, so the whole list is searched for each page.
        for (const Shape &shape : m_shapes) {
            if (shape.page != page)
                continue;
            // Only addOutline stores a rectangle with an area.
            const bool outline = !shape.rect.isEmpty();
            xml.writeStartElement(draw, outline ? QStringLiteral("rect") : QStringLiteral("line"));
            xml.writeAttribute(draw, QStringLiteral("style-name"), QStringLiteral("Line"));
            xml.writeAttribute(text, QStringLiteral("anchor-type"), QStringLiteral("page"));
            // The shape says itself which page it is on, so its place in the text does not matter.
            xml.writeAttribute(text, QStringLiteral("anchor-page-number"), QString::number(page));
            if (outline) {
                xml.writeAttribute(svg, QStringLiteral("x"), mm(shape.rect.x()));
                xml.writeAttribute(svg, QStringLiteral("y"), mm(shape.rect.y()));
                xml.writeAttribute(svg, QStringLiteral("width"), mm(shape.rect.width()));
                xml.writeAttribute(svg, QStringLiteral("height"), mm(shape.rect.height()));
            } else {
                // A line is given by its two ends, a rectangle by its corner and size.
                xml.writeAttribute(svg, QStringLiteral("x1"), mm(shape.line.x1()));
                xml.writeAttribute(svg, QStringLiteral("y1"), mm(shape.line.y1()));
                xml.writeAttribute(svg, QStringLiteral("x2"), mm(shape.line.x2()));
                xml.writeAttribute(svg, QStringLiteral("y2"), mm(shape.line.y2()));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement(); // p
    }
}

void PostDocument::writeTables(QXmlStreamWriter &xml, const QList<Box> &boxes) const
{
    const Grid &grid = *m_grid;
    // Worked out again from the same boxes, this equals the list writeGridStyles numbered the cell
    // styles by.
    const QList<Padding> paddings = cellPaddings(grid, boxes);
    qsizetype next = 0;
    for (int page = 1; page <= std::max(m_pageCount, 1); ++page) {
        // The boxes of this page by cell.
        QHash<int, qsizetype> inCell;
        // Notes each box's place in the list under its cell. A cell takes one box: if the centres
        // of two fall into it, the later one replaces the earlier.
        for (; next < boxes.size() && boxes.at(next).page == page; ++next)
            inCell.insert(cellOf(grid, boxes.at(next).rect), next);
        xml.writeStartElement(table, QStringLiteral("table"));
        // The page number keeps the table names apart: Foglio1, Foglio2 and so on.
        xml.writeAttribute(table, QStringLiteral("name"), QStringLiteral("Foglio%1").arg(page));
        xml.writeAttribute(table, QStringLiteral("style-name"),
            page > 1 ? QStringLiteral("NextSheet") : QStringLiteral("FirstSheet"));
        for (int column = 0; column < grid.columns(); ++column) {
            xml.writeEmptyElement(table, QStringLiteral("table-column"));
            xml.writeAttribute(table, QStringLiteral("style-name"), QStringLiteral("Column%1").arg(column));
        }
        for (int row = 0; row < grid.rows(); ++row) {
            xml.writeStartElement(table, QStringLiteral("table-row"));
            xml.writeAttribute(table, QStringLiteral("style-name"), QStringLiteral("Row%1").arg(row));
            for (int column = 0; column < grid.columns(); ++column) {
                // The key is counted as in cellOf, row by row; -1 marks a cell without a box,
                // which a partly filled sheet has.
                const qsizetype box = inCell.value(row * grid.columns() + column, -1);
                xml.writeStartElement(table, QStringLiteral("table-cell"));
                // An empty cell takes style 0, whose padding makes no difference to it. For the
                // others indexOf finds the entry, since the list was made from these very boxes.
                xml.writeAttribute(table, QStringLiteral("style-name"),
                    cellStyle(box < 0 ? 0 : paddings.indexOf(paddingOf(grid, boxes.at(box).rect))));
                // Empty cells are written too, because leaving one out would move the labels after
                // it to the left.
                if (box < 0)
                    xml.writeEmptyElement(text, QStringLiteral("p"));
                else
                    writeLines(xml, boxes.at(box).text);
                xml.writeEndElement(); // table-cell
            }
            xml.writeEndElement(); // table-row
        }
        xml.writeEndElement(); // table
    }
    // The office ends a text with a paragraph; hidden, it asks for no page
    // of its own after a full sheet.
    xml.writeEmptyElement(text, QStringLiteral("p"));
    xml.writeAttribute(text, QStringLiteral("style-name"), QStringLiteral("End"));
}

// Can be called again after more boxes are added, as the XML is built afresh from what has been
// collected and nothing in the document changes.
void PostDocument::save(const QString &odtPath) const
{
    // The order matters: OpenDocument wants mimetype as the first entry and uncompressed, so that
    // the type can be read from the start of the file without unpacking it.
    PackageWriter package;
    package.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text"),
        PackageWriter::Compression::Store);
    package.add(QStringLiteral("content.xml"), content(), PackageWriter::Compression::Deflate);
    package.add(QStringLiteral("styles.xml"), styles(), PackageWriter::Compression::Deflate);
    package.add(QStringLiteral("META-INF/manifest.xml"), manifest(), PackageWriter::Compression::Deflate);
    package.save(odtPath);
}
