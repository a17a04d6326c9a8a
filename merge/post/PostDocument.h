#pragma once

#include "merge/post/FittedText.h"

#include <QList>
#include <QRectF>
#include <QString>

// A text document of fixed boxes on pages of one size: address labels on
// their sheets, envelopes. Each box is a frame of fixed size anchored to its
// page (through the page's one paragraph), its text set in Liberation Sans, centred vertically; text the
// office would still find too long is clipped by the frame, never spread
// onto its neighbours. Written as ODF for the office to convert like the
// letters.
class PostDocument
{
public:
    // Sizes in millimetres; a page wider than high is printed landscape.
    PostDocument(double pageWidthMm, double pageHeightMm);

    // Pages are numbered from 1; the document has as many pages as the
    // highest page given a box, or `setPageCount`.
    void addBox(int page, const QRectF &boxMm, const FittedText &text);
    void setPageCount(int pages);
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

    double m_pageWidthMm;
    double m_pageHeightMm;
    int m_pageCount = 0;
    QList<Box> m_boxes;
};
