#pragma once

#include "platform/document/Fragment.h"
#include "platform/document/TextPosition.h"
#include "platform/document/TextRange.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TextDocumentData;

// An ODF text document (.odt) held in memory, with the word-processor
// operations the merge needs: open a prototype, copy its whole text, paste
// it at the end of an output document, insert page breaks, find and replace
// markers, save.
//
// Searching covers the main text: paragraphs, headings, lists, sections
// and table cells (nested too), with the text inside content controls,
// text input fields and database (merge) fields, and the text boxes,
// frames and shapes anchored in it. A letter (pasteLetter) also covers the
// page headers and footers of its pages, each letter with values of its
// own (see keepLetterHeadersForWord). Notes and comments are never
// searched nor changed. Matching is plain text (no pattern characters) and
// ignores letter case.
//
// Every failure to read or write a file throws DocumentError; a position
// outside the document throws DocumentError too.
class TextDocument
{
public:
    ~TextDocument();
    TextDocument(const TextDocument &) = delete;
    TextDocument &operator=(const TextDocument &) = delete;

    // Where a document keeps the letters pasted into it (pasteLetter): all
    // in memory, or, for a document of many letters that is only to be
    // saved, each written out (serialised and compressed) as the next one
    // is pasted after it. Saved, both are the same document.
    enum class Letters
    {
        InMemory,
        WrittenOut,
    };

    // A new, empty document with default styles and an A4 page.
    static std::unique_ptr<TextDocument> createEmpty(Letters letters = Letters::InMemory);
    // Reads an .odt (or .ott). The file is read once and never modified,
    // locked or accompanied by any other file. Its styles are read when
    // first needed (the first paste from it), so a damaged styles.xml is
    // reported then. Links to files outside the package (linked pictures,
    // sections, fills) are dropped as it is read: a document carries only
    // what its package holds. The one exception: pictures of the text and
    // of the page headers and footers linked with a relative path into
    // `pictureFolder` (by default the document's own folder) or below it,
    // that are images by their content, are read into the document (see
    // LinkedPictures). A prototype the office converted is read with the
    // folder of the original.
    static std::unique_ptr<TextDocument> open(const QString &odtPath, const QString &pictureFolder = {});

    // The whole main text.
    TextRange range() const;

    // A copy of the blocks of the range. The range must start and end at
    // block boundaries (as range() and paste() results do). Links to files
    // outside the document, written relative to it, become absolute so the
    // copy reaches them wherever it is pasted and saved.
    Fragment copy(const TextRange &range) const;

    // Inserts the fragment at a block boundary (collapsed range) and returns
    // the range covering what was pasted. The first paste from a source
    // brings its styles, page layouts, headers, footers and pictures along;
    // names that must be unique in a document (frames, tables, bookmarks,
    // sections, notes, ids) are renamed in each further copy. Frames
    // anchored to a page are anchored to the copy's first paragraph instead,
    // at the same place on the page, so every copy keeps its own.
    TextRange paste(const TextRange &at, const Fragment &fragment);

    enum class LetterStart
    {
        AnyPage, // the next page, left or right: no blank pages
        FrontPage, // a right (odd) page, for two-sided printing
    };

    // Pastes like paste() and makes the copy a letter of its own: page
    // numbers and page counts in page headers and footers count the
    // letter's own pages, and its footnotes and endnotes are numbered from
    // 1. The page count is the one the source document states until the
    // office lays the document out again. The text of the page headers and
    // footers its first page starts on (and of the page styles that follow)
    // is searched as part of the letter's first block, after that block's
    // own text; replacing there makes the pages of that letter show the
    // letter's own values, while letters whose headers stay as they are
    // show the prototype's (see keepLetterHeadersForWord).
    // A letter with endnotes becomes a section that collects them at its
    // own end; file-name fields keep showing the prototype's name; a page
    // style with a first page of its own shows it on every letter's first
    // page. On a front page, the office puts
    // a blank page before the letter when the one before ends on a front
    // page. The blank pages the office puts in (before a front page, a
    // page number restarted or a page style for right or left pages only)
    // are printed, and kept in a PDF, only in a document where some letter
    // starts on a front page.
    TextRange pasteLetter(
        const TextRange &at, const Fragment &fragment, LetterStart start = LetterStart::AnyPage);

    // A page break at a block boundary: the block after it starts a new
    // page with the page style it had in its own document (its letterhead).
    // A break at the end applies to what is pasted there next; if nothing
    // follows, the document still ends with a new, empty page.
    void insertPageBreak(const TextRange &at);

    // Whether the text occurs inside the range.
    bool contains(const TextRange &within, const QString &text) const;

    // The first occurrence of the text at or after `from` inside `within`.
    std::optional<TextRange> find(
        const TextRange &within, const TextPosition &from, const QString &text) const;

    // Replaces the first occurrence of the text at or after `from` inside
    // `within` by the value and returns the range of the inserted value;
    // nothing when the text does not occur. The value is inserted as plain
    // text with the formatting of the occurrence's first character: tabs,
    // runs of blanks and line ends (CR LF or LF) are kept, other control
    // characters dropped.
    std::optional<TextRange> replaceNext(
        const TextRange &within, const TextPosition &from, const QString &text, const QString &value);

    // For a document that is to become a Word document: every letter that
    // changes its page headers or footers, or whose pages show a page
    // count, gets its own copies of its page styles (Word shows one value
    // in a page header, whatever page it is on, and writes the count as
    // text), and every letter numbers its pages from 1 with the office's
    // own page numbers (a section of its own in Word). Otherwise letters
    // keep sharing them, each letter's values shown through text variables
    // its first paragraph sets, wherever a value stands in place of one
    // stretch of a paragraph. Before the first save.
    void keepLetterHeadersForWord();

    // Writes the document as an .odt: a temporary file beside the target,
    // renamed over it only once complete. Letters whose page headers or
    // footers changed are settled first (their variables set, or their own
    // page styles made): positions in a letter's first block may move.
    void save(const QString &odtPath) const;

    // Plain text of every paragraph of the main text in order, table cells
    // included; tabs as '\t', line breaks as '\n'.
    QStringList paragraphTexts() const;

private:
    explicit TextDocument(std::unique_ptr<TextDocumentData> data);

    std::unique_ptr<TextDocumentData> m_data;
};
