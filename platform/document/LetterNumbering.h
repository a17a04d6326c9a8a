#pragma once

#include <QString>
#include <pugixml.hpp>
#include <vector>

// Numbering that starts again in every letter of a merged document: page
// numbers and page counts in page headers and footers, footnote and endnote
// numbers.
//
// LibreOffice numbers pages across the whole document, and restarting the
// page number at a letter makes it lay out a blank page before every letter
// that would start on a left page. So nothing restarts: a page variable set
// at each letter's start numbers the letter's pages from there, and a text
// variable set there carries the letter's page count to the headers and
// footers of its pages. Note numbers are written into each note as its mark.
namespace LetterNumbering {

// The text variable that holds each letter's page count.
QString pageCountVariable();

// Marks the letter whose first paragraph is `firstParagraph`: its pages are
// numbered from 1. With `countPages` its page count reads `pages` (what the
// prototype had) until the office lays the document out and sets the real
// count; without, the office has nothing to count (see showsPageCount).
void markLetterStart(pugi::xml_node firstParagraph, int pages, bool countPages);

// Whether a header or footer of a page style (`styles` is the document
// element of styles.xml) shows the page count.
bool showsPageCount(const pugi::xml_node &styles);

// Declares the page count variable in the body (office:text), once.
void declarePageCount(pugi::xml_node body);
// Declares a variable of the value type ("float", "string"...) in the
// body, once.
void declareVariable(pugi::xml_node body, const QString &name, const QString &valueType);

// Numbers the footnotes and endnotes inside the letter's blocks from 1, in
// the number format of the document's notes configuration (`styles` is the
// document element of styles.xml). Notes with a mark of their own keep it.
void numberNotes(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles);

// Starts the caption numbers (sequence fields such as "Tabella 1") and the
// numbered headings inside the letter's blocks again, as the prototype
// starts them.
// `styles` is the document element of styles.xml (its outline numbering).
void restartCaptionsAndHeadings(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles);

// Turns the page numbers (with `pageNumbers`) and page counts in the
// headers and footers of every page style (`styles` is the document element
// of styles.xml) into the letter's own. Page numbers stay the office's in
// a document whose letters restart them (one for Word, where a letter's
// page number variable would be text that never changes).
void countPagesPerLetter(pugi::xml_node styles, bool pageNumbers = true);

// The page count a document's meta.xml states; 0 when it states none.
int statedPageCount(const QByteArray &meta);

} // namespace LetterNumbering
