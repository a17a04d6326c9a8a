#pragma once

#include "merge/post/FittedText.h"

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

    // Every page as one table of `columns` x `rows` cells of the size of
    // `firstCell` (millimetres), the top left one there, side by side
    // without gaps. Each box is then written into the cell that holds its
    // centre, the room around it kept as the cell's padding; a cell holds
    // one box.
    struct Grid
    {
        QRectF firstCell;
        int columns = 0;
        int rows = 0;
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
    std::optional<Grid> m_grid;
};
