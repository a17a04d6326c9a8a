#pragma once

#include "merge/post/FittedText.h"

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QXmlStreamWriter;

// A text document of fixed boxes on pages of one size: address labels on
// their sheets, envelopes. Each box's text is set in Liberation Sans,
// centred vertically; text the office would still find too long is clipped
// by the box, never spread onto its neighbours. A box is a frame of fixed
// size placed on its page, or, on a page laid out as a grid (label sheets),
// a table cell of fixed size: the office lays out thousands of cells in the
// time it takes for a few hundred frames. Written as ODF for the office to
// convert like the letters.
class PostDocument
{
public:
    // Sizes in millimetres; a page wider than high is printed landscape.
    PostDocument(double pageWidthMm, double pageHeightMm);

    // Pages are numbered from 1; the document has as many pages as the
    // highest page given a box, or `setPageCount`.
    void addBox(int page, const QRectF &boxMm, const FittedText &text);
    void setPageCount(int pages);
    // A thin black line, and the outline of a rectangle, on a page of
    // frames (a sheet for calibrating the printer); millimetres.
    void addLine(int page, const QLineF &lineMm);
    void addOutline(int page, const QRectF &rectMm);

    // Every page as one table whose columns and rows lie between the given
    // edges (millimetres from the page's left and top, increasing; a gap
    // between labels belongs to the cell before it). Each box is then
    // written into the cell that holds its centre, the room around it kept
    // as the cell's padding; a cell holds one box.
    struct Grid
    {
        QList<double> columnEdges;
        QList<double> rowEdges;
        int columns() const { return int(columnEdges.size()) - 1; }
        int rows() const { return int(rowEdges.size()) - 1; }
    };
    void setGrid(const Grid &grid);
    int pageCount() const { return m_pageCount; }

    struct Box
    {
        int page;
        QRectF rect; // millimetres from the page's top left corner
        FittedText text;
    };
    const QList<Box> &boxes() const { return m_boxes; }

    // Throws DocumentError; the target is replaced only once complete.
    void save(const QString &odtPath) const;

private:
    QByteArray content() const;
    QByteArray styles() const;
    void writeFrames(QXmlStreamWriter &xml, const QList<Box> &boxes) const;
    void writeTables(QXmlStreamWriter &xml, const QList<Box> &boxes) const;

    double m_pageWidthMm;
    double m_pageHeightMm;
    int m_pageCount = 0;
    QList<Box> m_boxes;
    struct Shape
    {
        int page;
        QLineF line; // a line, or
        QRectF rect; // a rectangle's outline, when not empty
    };
    QList<Shape> m_shapes;
    std::optional<Grid> m_grid;
};
