#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// A Word document (.docx) written straight as WordprocessingML, in the
// shapes Word itself leaves around text: content controls, smart tags,
// proofing marks, bookmarks, fields. Word never runs here, so this is how
// the tests get Word-made prototypes.
struct DocxFixture
{
    QString body; // inside w:body, before the section properties
    QString footer; // inside w:ftr of the default footer; none when empty
    QString header; // inside w:hdr of the default header; none when empty
    // Inside w:hdr of the first page's header, which the section then shows
    // on its first page only (Word's "different first page"); none when empty.
    QString firstPageHeader;
    // Inside w:hdr of the even pages' header (Word's "different odd and
    // even pages", which the document's settings then switch on); none when
    // empty.
    QString evenPageHeader;
    // Further headers, which sections inside the body name by their
    // relationship id: id -> content of w:hdr.
    QMap<QString, QString> sectionHeaders;
    QStringList footnotes; // the content (paragraphs) of footnotes 1, 2...
    // How the section the body ends in starts (w:type: "oddPage",
    // "evenPage"...); Word's own, on a new page, when empty.
    QString lastSectionStart;
    QMap<QString, QString> externalLinks; // relationship id -> target
    // Pictures linked, not held: relationship id -> file (relative to the
    // document), shown by linkedPicture().
    QMap<QString, QString> linkedPictures;

    void write(const QString &path) const;

    // Building blocks, each giving WordprocessingML text.
    static QString escaped(const QString &text);
    static QString paragraph(const QString &content);
    static QString run(const QString &text, const QString &properties = {});
    // A complex field: begin, instruction, separate, shown result, end.
    static QString complexField(const QString &instruction, const QString &result);
    static QString pageBreak();
    // A run showing the picture of `relationshipId` (see linkedPictures),
    // 2 cm square, in the line.
    static QString linkedPicture(const QString &relationshipId);

    // A letter holding the markers in every shape Word gives them: inline,
    // plain-text and block-level content controls, a smart tag, custom XML,
    // a marker split by proofing marks, by a `_GoBack` bookmark and across
    // differently formatted runs, a legacy text form field, merge fields
    // (simple and complex) showing a marker, a footnote, a link to
    // "allegato.pdf" beside the document, and the footer
    // "Pagina PAGE di NUMPAGES". With `twoPages` a page break starts a
    // second page that shows "//RagioneSociale\\" again.
    static DocxFixture wordShapedLetter(bool twoPages);
};
