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

// The text variable whose page, counted from the start of its letter, a
// bookmark that restartInLetter put at a letter's target marks; empty for
// any other bookmark.
QString pageReferenceVariable(const QString &bookmark);

// Numbers the footnotes and endnotes inside the letter's blocks from 1, in
// the number format of the document's notes configuration (`styles` is the
// document element of styles.xml). Notes with a mark of their own keep it.
void numberNotes(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles);

// Starts again inside the letter's blocks, as the prototype starts them:
// the caption numbers (sequence fields such as "Tabella 1"), the numbered
// headings, and the page references to the letter's own bookmarks and
// reference marks, which the office counts across the whole document. Each
// of those reads a text variable set at the letter's start
// (`firstParagraph`; when null, page references stay as they are) to the
// page the prototype shows, which holds until the office lays the document
// out and sets the page the target is on within the letter (see
// pageReferenceVariable); the variables are declared in `body`. `letter`
// (its number in the document) names the marks. `styles` is the document
// element of styles.xml (its outline numbering).
void restartInLetter(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles,
    pugi::xml_node firstParagraph, pugi::xml_node body, int letter);

// Turns the page numbers (with `pageNumbers`) and page counts in the
// headers and footers of every page style (`styles` is the document element
// of styles.xml) into the letter's own. Page numbers stay the office's in
// a document whose letters restart them (one for Word, where a letter's
// page number variable would be text that never changes).
void countPagesPerLetter(pugi::xml_node styles, bool pageNumbers = true);

// The page count a document's meta.xml states; 0 when it states none.
int statedPageCount(const QByteArray &meta);

} // namespace LetterNumbering
