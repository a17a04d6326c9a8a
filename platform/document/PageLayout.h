#pragma once

#include "platform/document/AutomaticStyles.h"
#include "platform/document/BlockIndex.h"
#include "platform/document/DocumentStyles.h"
#include "platform/document/FragmentData.h"

#include <QHash>
#include <QString>
#include <pugixml.hpp>

// Pages across the copies in one document: page breaks that start each
// copy on the page style it had in its own document (its letterhead), and
// frames anchored to a page, which would otherwise all land on the
// document's first pages.
class PageLayout
{
public:
    PageLayout(BlockIndex &blocks, AutomaticStyles &automaticStyles, DocumentStyles &styles);

    // Where the page style of a page starting at the element comes from.
    PageStart pageStartOf(const pugi::xml_node &element, bool atDocumentStart) const;

    // A page break before block `at`; at the end, it applies to what is
    // pasted there next (or to an empty paragraph written on saving).
    void insertPageBreak(int at);

    // Lays out blocks [first, end) just pasted from a document with the
    // given styles: page frames anchored to the copy's text, a pending page
    // break applied when they were pasted at the end. Returns the new end
    // (frames are no longer top-level blocks).
    int pasted(
        int first, int end, bool atEnd, const PageStart &pageStart, const pugi::xml_document &sourceStyles);

    // Starts blocks [first, end) on a front (odd) page: the office puts a
    // blank page before them when needed. Returns the new end (see
    // letterStart).
    int startOnFrontPage(int first, int end);
    // Numbers the pages from 1 again from the element (a paragraph or table
    // that starts a page) on.
    void restartPageNumbers(pugi::xml_node element);

    // The paragraph or table that begins what blocks [first, end) show: a
    // page break or a letter's start marked anywhere before it would be
    // lost in a section the office hides. A section hidden for good is
    // passed over; before one hidden on a condition (it may show or not),
    // and when nothing shows at all, an empty paragraph is put at `first`
    // to begin the page, and `end` grows by one. Null only when
    // [first, end) is empty.
    pugi::xml_node letterStart(int first, int &end);

    // The page style a page starting at the element shows, the default
    // one when the element names none.
    QString pageStyleOf(const pugi::xml_node &element) const;
    // The page style the element (a paragraph or table) switches to, with
    // the page it starts; empty when it names none.
    QString pageStyleSwitchedTo(const pugi::xml_node &element) const;
    // Starts the page at the element (a paragraph or table) on the page
    // style, keeping the rest of its formatting.
    void startOnPageStyle(pugi::xml_node element, const QString &masterPage);

    // The paragraph style a pending break at the end needs; empty when none.
    const QString &pendingBreakStyle() const { return m_pendingBreakStyle; }

private:
    static QString masterPageOf(const PageStart &start, const pugi::xml_document &styles);
    void applyPageBreak(pugi::xml_node element, const QString &masterPage);
    QString carrierStyle();
    // A new automatic style of `family` deriving from `base` (copied when
    // automatic, else its parent), on `masterPage` when given, with one
    // paragraph or table property set (none when `property` is null).
    // Returns its name.
    QString derivedStyle(const QString &family, const QString &base, const QString &masterPage,
        const QString &namePrefix, const char *property, const QString &value);
    QString pageBreakStyle(const QString &family, const QString &base, const QString &masterPage);
    int anchorPageFramesToText(int first, int end);
    QString pageFrameStyle(const QString &base);

    BlockIndex &m_blocks;
    AutomaticStyles &m_automaticStyles;
    DocumentStyles &m_styles;
    QString m_pendingBreakStyle;
    QHash<QString, QString> m_pageBreakStyles;
    QHash<QString, QString> m_pageFrameStyles;
    QHash<QString, QString> m_frontPageStyles;
    QString m_carrierStyle;
};
