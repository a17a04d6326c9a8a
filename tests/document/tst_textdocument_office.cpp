/*
 * Builds small .odt and Word prototypes, merges one copy per client into an empty TextDocument,
 * saves the result and checks what LibreOffice makes of it. Two routes lead to the office:
 * convert() runs a separate soffice process per call and hands back a file to inspect, while
 * m_office produces the PDFs of the tests built on pasteLetter(). The PDFs are judged by counting
 * page objects or by reading text and pictures back with the poppler tools. initTestCase() has to
 * come first, since it finds soffice, prepares the profile convert() uses and starts m_office. The
 * tests share one temporary directory, so file names must not clash where an earlier result is
 * still needed.
 */
#include "platform/document/DocumentError.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "platform/office/OfficeProfile.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/word/DocxFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <pugixml.hpp>

// Outputs of the engine opened by a real LibreOffice: it must load them as
// they are (a package it had to repair would not convert), lay out one page
// per letter, and read back the text the engine wrote.
class TextDocumentOfficeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lettersOpenInLibreOffice();
    void pageBreakAtEndGivesNewPage();
    void secondPrototypeKeepsItsFormatting();
    void everyLetterLikeThePrototype_data();
    void everyLetterLikeThePrototype();
    void noLetterShowsAnotherClientsHeader();

private:
    // Converts with a private profile; returns the converted file's path.
    QString convert(const QString &input, const QString &format);
    static int pageCount(const QString &pdf);
    // The text of each page.
    static QStringList pageTexts(const QString &pdf);
    // How many pictures each of the PDF's first `pages` pages shows.
    static QList<int> picturesPerPage(const QString &pdf, int pages);
    static OdfFixture letter(const QString &word);
    static QString p(const QString &content) { return "<text:p>" + content + "</text:p>"; }

    // Holds the prototypes, the merged files, the converted output and the private office profile.
    // The directory is deleted with the test object, so nothing in it outlives the run.
    QTemporaryDir m_dir;
    // Path of the soffice program that convert() starts. It is empty when LibreOffice is not
    // installed, and then initTestCase() skips the whole test.
    QString m_soffice;
    std::unique_ptr<LibreOffice> m_office; // the PDFs, as the program makes them
};

// The two fixture types travel through QVariant as columns of the data-driven test, so they must
// be declared to the meta-type system before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(OdfFixture)
Q_DECLARE_METATYPE(DocxFixture)

void TextDocumentOfficeTest::initTestCase()
{
    // Looks along PATH and returns an empty string when nothing is found. A skip in initTestCase()
    // also keeps the test functions from running, so they can rely on m_soffice and m_office being
    // set.
    m_soffice = QStandardPaths::findExecutable("soffice");
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    // QTemporaryDir reports a failed creation only through isValid(). Checked here, since the
    // profile and the files of every test go below this directory.
    QVERIFY(m_dir.isValid());
    // Without it every conversion's office runs its graphics self-tests.
    OfficeProfile::recordVersion(m_dir.filePath("profile"), OfficeProfile::installedVersion(m_soffice));
    // One instance is shared by the tests that call convertLetters(); it is started here, ahead of
    // the first of them.
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

// Runs after a skip too, when m_office is still null; resetting a null pointer does nothing.
void TextDocumentOfficeTest::cleanupTestCase()
{
    // Released here rather than with the members, so that the office object is gone while the
    // temporary directory with the files it worked on still exists.
    m_office.reset();
}

// Blocks until the soffice process ends. An empty string stands for failure of whatever kind: not
// started, timed out, a non-zero exit code or no output file. Callers therefore test the result
// with isEmpty() before they open it.
QString TextDocumentOfficeTest::convert(const QString &input, const QString &format)
{
    // One folder per target format. Inputs with the same base name and the same format land on the
    // same path, so a later call replaces an earlier result; a caller that needs it for longer
    // must copy it away.
    const QString outDir = m_dir.filePath("converted-" + format);
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // The profile directory is the one initTestCase() recorded the version in. With a profile of
    // its own the process does not hand the job to an office the user already has open, nor touch
    // that user's settings.
    office.start(m_soffice,
        { "-env:UserInstallation=" + QUrl::fromLocalFile(m_dir.filePath("profile")).toString(), "--headless",
            "--norestore", "--nologo", "--nolockcheck", "--convert-to", format, "--outdir", outDir, input });
    // Waits four minutes at most (240000 ms). False also means that the process never started.
    // After kill() the second wait collects the process before the QProcess object is destroyed.
    if (!office.waitForFinished(240000)) {
        office.kill();
        office.waitForFinished();
        return {};
    }
    // soffice picks the output name itself, so it is worked out the same way here.
    // completeBaseName() drops only the last suffix: prototipo.docx converted to doc becomes
    // converted-doc/prototipo.doc.
    const QString output = outDir + "/" + QFileInfo(input).completeBaseName() + "." + format;
    // A zero exit code does not prove that a file was written, hence both conditions. The channels
    // are merged, so the warning shows what the office printed on either of them.
    if (office.exitCode() != 0 || !QFile::exists(output)) {
        qWarning() << office.readAll();
        return {};
    }
    return output;
}

// Counts the page objects in the raw bytes of the PDF, which needs no PDF library. It depends on
// those objects being written as plain text, not packed into compressed object streams.
int TextDocumentOfficeTest::pageCount(const QString &pdf)
{
    // An unreadable file gives -1, a number no expected page count can equal, so the comparison in
    // the caller fails instead of passing by chance.
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so binary parts cannot upset the decoding. The
    // [^s] leaves out the "/Type /Pages" nodes of the page tree: three pages under one such node
    // count as 3, not 4.
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

// Builds a letter that has much to lose in a merge: a page style with header, footer and logo, a
// frame fixed to the page, a marker, a footnote, a bookmark and a table. The given word opens the
// first paragraph, which lets a test recognise where a letter starts.
OdfFixture TextDocumentOfficeTest::letter(const QString &word)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    OdfFixture fixture;
    // The first paragraph uses P1, and P1 names the master page "Lettera". That link is what
    // brings in the letterhead; a copy that lost the style would fall back to a page without
    // header and footer.
    fixture.automaticStyles
        = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Lettera\">"
          "<style:paragraph-properties fo:text-align=\"end\"/></style:style>"
          "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
          "fo:font-weight=\"bold\"/>"
          "</style:style>"
          "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
          "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" style:horizontal-pos=\"from-left\" "
          "style:horizontal-rel=\"page\"/></style:style>";
    // The header carries the marker and the logo. "Lettera" is reached only through P1, while
    // "Standard" has neither header nor footer, so a page on the wrong style shows at once.
    fixture.masterStyles
        = "<style:master-page style:name=\"Lettera\" style:page-layout-name=\"pm1\">"
          "<style:header><text:p>INTESTAZIONE //RagioneSociale\\\\<draw:frame draw:name=\"Logo\" "
          "text:anchor-type=\"as-char\" svg:width=\"1cm\" svg:height=\"1cm\"><draw:image "
          "xlink:href=\"Pictures/logo.png\"/></draw:frame></text:p></style:header>"
          "<style:footer><text:p>pie' di pagina</text:p></style:footer></style:master-page>"
          "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>";
    // The header and footer styles belong inside the page layout, after its properties, so they
    // are put in just before the closing tag. If the fixture's text had no such tag, replace()
    // would change nothing and say nothing.
    fixture.stylesAutomatic.replace(
        "</style:page-layout>", "<style:header-style/><style:footer-style/></style:page-layout>");
    // The entry name must equal the href of the image in the header above, or the logo would point
    // at nothing.
    fixture.files.insert("Pictures/logo.png", png);
    // The stamp is anchored to a page by number, not to a paragraph, so it stands before the first
    // paragraph. The client marker is split over two text runs, "//Ragione" and a bold
    // "Sociale\\", and replacing has to find it across that border.
    fixture.body
        = "<draw:frame draw:style-name=\"fr1\" draw:name=\"Timbro\" text:anchor-type=\"page\" "
          "text:anchor-page-number=\"1\" svg:x=\"15cm\" svg:y=\"25cm\" svg:width=\"3cm\" svg:height=\"1cm\">"
          "<draw:text-box><text:p>TIMBRO</text:p></draw:text-box></draw:frame>"
          "<text:p text:style-name=\"P1\">"
        + word
        + " Spett.le //Ragione<text:span text:style-name=\"T1\">Sociale\\\\</text:span>"
          "<text:bookmark text:name=\"Cliente\"/></text:p>"
        + p("Nota<text:note text:id=\"ftn1\" "
            "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
            "<text:note-body><text:p>//Cap\\\\</text:p></text:note-body></text:note>")
        + "<table:table table:name=\"Dati\"><table:table-column "
          "table:number-columns-repeated=\"2\"/><table:table-row>"
          "<table:table-cell>"
        + p("Indirizzo") + "</table:table-cell><table:table-cell>" + p("//Indirizzo\\\\")
        + "</table:table-cell></table:table-row></table:table>" + p("Saluti.");
    return fixture;
}

// Uses paste(), which leaves the page header as the prototype has it, so only body markers are
// replaced. The tests of pasteLetter() further down expect the header to change with the client.
void TextDocumentOfficeTest::lettersOpenInLibreOffice()
{
    const QString prototype = m_dir.filePath("lettera.odt");
    letter("A").write(prototype);
    // The values are chosen to strain the writing of XML: markup characters and quotes, spaces at
    // the ends, a tab and a character beyond 16 bits. The addresses add a Windows line end, an
    // empty value and a double space.
    const QStringList names { "Rossi & Figli <S.r.l.> \"Uno\"", "  Bianchi\tS.p.A.  ", "Verdi 😀 Città €" };
    const QStringList addresses { "via Roma 1\r\n00100 Roma", "", "piazza  Duomo" };

    auto output = TextDocument::createEmpty();
    for (int i = 0; i < names.size(); ++i) {
        auto source = TextDocument::open(prototype);
        // The paste goes to the current end of the output, so letters line up in the order of the
        // names. The returned range covers just this copy and keeps the replacements below from
        // reaching earlier letters.
        const TextRange copy = output->paste(output->range().collapsedToEnd(), source->copy(source->range()));
        for (auto [marker, value] :
            { std::pair { "//RagioneSociale\\\\", names[i] }, { "//Indirizzo\\\\", addresses[i] } }) {
            // The search goes on after the inserted value, never inside it, so a value that
            // contained the marker could not cause an endless loop. An empty address works as
            // well: the marker is gone, and the next search starts where it stood.
            TextPosition from = copy.start();
            while (const auto inserted = output->replaceNext(copy, from, marker, value))
                from = inserted->end();
        }
        // The break goes between letters only. One after the last letter would add an empty page,
        // and the count below would be 4 instead of 3.
        if (i + 1 < names.size())
            output->insertPageBreak(copy.collapsedToEnd());
    }
    const QString path = m_dir.filePath("lettere.odt");
    output->save(path);

    // Conversion reads the file from disk, so it has to follow save(). Three one-page letters must
    // give three pages; text spilling over or a missing break would change that.
    const QString pdf = convert(path, "pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pageCount(pdf), names.size());

    // LibreOffice's own copy of the document holds the same text, the
    // letterhead on every letter's first page, the header and the picture.
    const QString resaved = convert(path, "odt");
    // Must hold before the file is opened, because convert() reports failure as an empty path.
    QVERIFY(!resaved.isEmpty());
    QCOMPARE(TextDocument::open(resaved)->paragraphTexts(), output->paragraphTexts());
    // The marker split over two runs is replaced as one, and the markup characters come back as
    // plain text.
    QCOMPARE(output->paragraphTexts().at(0), "A Spett.le Rossi & Figli <S.r.l.> \"Uno\"");
    // Index 3 is the second table cell, after the letter line, the note line and the label cell.
    // The "\r\n" of the value reads back as a single "\n".
    QCOMPARE(output->paragraphTexts().at(3), "via Roma 1\n00100 Roma");

    // Body text and automatic styles are in content.xml; the page styles with their headers are in
    // styles.xml, read further down.
    const QByteArray content = OdfFixture::content(resaved, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    // contains() looks at the whole text of the paragraph, spans included, so it finds the start
    // of each letter whatever name was put in. Three letters must give three matches.
    const pugi::xpath_node_set starts = xml.select_nodes("//text:p[contains(., 'A Spett.le')]");
    QCOMPARE(starts.size(), size_t(names.size()));
    for (const pugi::xpath_node &start : starts) {
        // The office may rename automatic styles when it saves, so P1 cannot be looked up by that
        // name. The name is taken from the paragraph, and its definition is then followed to the
        // master page.
        const QString style = QString::fromUtf8(start.node().attribute("text:style-name").value());
        const pugi::xml_node definition
            = xml.select_node(QStringLiteral("//style:style[@style:name='%1']").arg(style).toUtf8()).node();
        QCOMPARE(QString::fromUtf8(definition.attribute("style:master-page-name").value()), "Lettera");
    }
    // The stamp was anchored to page 1 of the prototype. Three frames in the merged letters show
    // that each copy brought its own along, not that the first one was shared or lost.
    QCOMPARE(
        xml.select_nodes("//draw:frame[@draw:name and .//text:p='TIMBRO']").size(), size_t(names.size()));
    const QByteArray styles = OdfFixture::content(resaved, "styles.xml");
    // The marker is still in the header, since paste() and the replacements in the copy's range
    // leave the page style's text alone.
    QVERIFY(styles.contains("INTESTAZIONE //RagioneSociale\\\\"));
    // The search starts after the apostrophe of the footer text, because an XML writer is free to
    // write that character as an entity.
    QVERIFY(styles.contains("di pagina</text:p></style:footer>"));
    // At least one, not one per letter: the same logo may be stored once and used by all the
    // copies.
    QVERIFY(OdfFixture::entryNames(resaved).filter("Pictures/").size() >= 1);
}

// The opposite case to the letters above: a break with nothing after it must still produce a page,
// not vanish when the office loads the file.
void TextDocumentOfficeTest::pageBreakAtEndGivesNewPage()
{
    const QString prototype = m_dir.filePath("breve.odt");
    OdfFixture fixture;
    fixture.body = p("lettera breve");
    fixture.write(prototype);
    auto output = TextDocument::createEmpty();
    auto source = TextDocument::open(prototype);
    // The output is still empty, so its whole range serves as the place to paste.
    const TextRange copy = output->paste(output->range(), source->copy(source->range()));
    output->insertPageBreak(copy.collapsedToEnd());
    const QString path = m_dir.filePath("breve-pagina.odt");
    output->save(path);
    const QString pdf = convert(path, "pdf");
    QVERIFY(!pdf.isEmpty());
    // One page for the short letter and one empty page opened by the break.
    QCOMPARE(pageCount(pdf), 2);
}

// Two prototypes use the same style, frame and picture names for different things. They are merged
// in the order first, second, first, so names clash when the second arrives and are met again when
// the first returns.
void TextDocumentOfficeTest::secondPrototypeKeepsItsFormatting()
{
    const QString first = m_dir.filePath("prima.odt");
    const QString second = m_dir.filePath("seconda.odt");
    letter("A").write(first);
    OdfFixture other = letter("B");
    // T1 is bold in one prototype and italic in the other. The style name alone therefore cannot
    // tell whether a style already in the output is the same.
    other.automaticStyles.replace("fo:font-weight=\"bold\"", "fo:font-style=\"italic\"");
    // Same entry name, different bytes. The content only has to differ from the first logo; this
    // test does not look at how it is drawn.
    other.files.insert("Pictures/logo.png", "not the same picture");
    other.write(second);

    auto output = TextDocument::createEmpty();
    // Keeps the range of the last copy. The next letter is pasted at the end of that range, after
    // a break was inserted there, where the other tests use the end of the whole output.
    TextRange at = output->range();
    for (const QString &prototype : { first, second, first }) {
        auto source = TextDocument::open(prototype);
        const TextRange copy = output->paste(at.collapsedToEnd(), source->copy(source->range()));
        output->insertPageBreak(copy.collapsedToEnd());
        at = copy;
    }
    const QString path = m_dir.filePath("miste.odt");
    output->save(path);
    const QString resaved = convert(path, "odt");
    QVERIFY(!resaved.isEmpty());
    // The break after the last copy starts an empty last page.
    QCOMPARE(TextDocument::open(resaved)->paragraphTexts(), output->paragraphTexts() << QString());
    const QString pdf = convert(path, "pdf");
    // Three letters plus the empty page opened by the last break make 4.
    QCOMPARE(pageCount(pdf), 4);
}

// Lets pdftotext write to standard output ("-") and cuts the text at its form feeds. A failure
// gives an empty list, which the callers notice when they compare the number of pages.
QStringList TextDocumentOfficeTest::pageTexts(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, "-" });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // A form feed follows each page, so the split leaves one empty piece at the end. Only that one
    // is removed: "A\f\f" becomes "A", "", "" and then two pages, which keeps a blank last page
    // visible to the caller.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // Runs of spaces and line ends become one space, so a text can be searched for however the PDF
    // broke its lines.
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

// Reads the table that pdfimages prints, one line a picture. Entry 0 belongs to page 1, and pages
// beyond the given number are ignored. A failed run gives an empty list, not a list of zeros.
QList<int> TextDocumentOfficeTest::picturesPerPage(const QString &pdf, int pages)
{
    QList<int> counts(pages, 0);
    QProcess process;
    process.start(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // "page num type ...", a rule, then one line a picture.
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The first two lines are heading and rule. The split may also leave an empty line at the end;
    // its first column reads as 0 and fails the page test below.
    for (const QString &line : lines.mid(2)) {
        // A picture's transparency is listed after it as a mask of its own.
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The columns are page, number and type. A line starting "2 1 image" raises counts[1],
        // while the type "smask" is passed over.
        const int page = columns.value(0).toInt();
        if (page >= 1 && page <= pages && columns.value(2) == QLatin1String("image"))
            ++counts[page - 1];
    }
    return counts;
}

// A row fills either odt or docx and leaves the other as a default fixture. In "pages", the lines
// between "\n" are looked up one by one, and each must stand exactly once on its page; other text
// there is not compared. The first page of a row must contain "%1", because the test finds the
// start of a letter by the client's name.
void TextDocumentOfficeTest::everyLetterLikeThePrototype_data()
{
    // Either prototype: an .odt, or a .docx the office converts first.
    QTest::addColumn<OdfFixture>("odt");
    // An empty body here tells the test to use the odt column instead.
    QTest::addColumn<DocxFixture>("docx");
    // The .docx is made a Word 97 document (.doc) first.
    QTest::addColumn<bool>("asDoc");
    // What each page of every letter shows, "%1" standing for its client;
    // an empty page is blank (none after the last letter).
    QTest::addColumn<QStringList>("pages");
    // Every letter on a front page, for two-sided printing.
    QTest::addColumn<bool>("duplex");

    const QString marker = QStringLiteral("//RagioneSociale\\\\");
    // Gives a one-page letter whose interest lies in its page style: content goes into the master
    // page, layout into the page layout. With the default layout the replacement puts back the
    // same closing tag and changes nothing.
    const auto master = [](const QString &content, const QString &layout = QString()) {
        OdfFixture fixture;
        fixture.body = p("Testo della lettera");
        fixture.masterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
            + content + "</style:master-page>";
        fixture.stylesAutomatic.replace("</style:page-layout>", layout + "</style:page-layout>");
        return fixture;
    };
    // ODF keeps the height and spacing of a header in the page layout but its text in the master
    // page, so the rows with a header need both parts.
    const QString headerStyle = "<style:header-style><style:header-footer-properties fo:min-height=\"0.5cm\" "
                                "fo:margin-bottom=\"0.2cm\"/></style:header-style>";
    const QString footerStyle = "<style:footer-style><style:header-footer-properties fo:min-height=\"0.5cm\" "
                                "fo:margin-top=\"0.2cm\"/></style:footer-style>";

    QTest::newRow("header") << master(
        "<style:header>" + p("Intestazione " + marker) + "</style:header>", headerStyle)
                            << DocxFixture() << false << QStringList { "Intestazione %1" } << false;
    QTest::newRow("footer") << master(
        "<style:footer>" + p("Piede " + marker) + "</style:footer>", footerStyle)
                            << DocxFixture() << false << QStringList { "Piede %1" } << false;

    OdfFixture textBox;
    textBox.body = p("Testo<draw:frame draw:name=\"Casella\" text:anchor-type=\"as-char\" svg:width=\"8cm\" "
                     "svg:height=\"1cm\"><draw:text-box>"
        + p("Casella " + marker) + "</draw:text-box></draw:frame>");
    QTest::newRow("text box") << textBox << DocxFixture() << false << QStringList { "Casella %1" } << false;

    // The marker sits in a frame fixed to page 1. Each letter must show the frame on its own first
    // page, so the page number has to follow the letter in the merged document.
    OdfFixture pageFrame;
    pageFrame.automaticStyles
        = "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
          "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" "
          "style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\"/></style:style>";
    pageFrame.body = "<draw:frame draw:style-name=\"fr1\" draw:name=\"Cornice\" text:anchor-type=\"page\" "
                     "text:anchor-page-number=\"1\" svg:x=\"3cm\" svg:y=\"20cm\" svg:width=\"10cm\" "
                     "svg:height=\"1cm\"><draw:text-box>"
        + p("Cornice " + marker) + "</draw:text-box></draw:frame>" + p("Testo della lettera");
    QTest::newRow("frame on the page")
        << pageFrame << DocxFixture() << false << QStringList { "Cornice %1" } << false;

    // Endnotes normally collect at the end of a document. Expecting the note on the same page as
    // the client's name means that it stays with its letter, with no extra page at the end.
    OdfFixture endnote;
    endnote.body = p("Per " + marker
        + "<text:note text:id=\"e1\" text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
          "<text:note-body>"
        + p("Nota finale") + "</text:note-body></text:note>");
    QTest::newRow("endnote") << endnote << DocxFixture() << false << QStringList { "Per %1\nNota finale" }
                             << false;

    // The field must go on showing the prototype's name, although the merged file that the office
    // opens is called lettere.odt.
    OdfFixture fileName;
    fileName.body
        = p(marker + " <text:file-name text:display=\"name-and-extension\">prototipo.odt</text:file-name>");
    QTest::newRow("file-name field") << fileName << DocxFixture() << false
                                     << QStringList { "%1 prototipo.odt" } << false;

    // The table numbers come from a running sequence. Every letter must count 1 and 2; without a
    // restart the second letter would show 3 and 4.
    OdfFixture caption;
    caption.body = "<text:sequence-decls><text:sequence-decl text:display-outline-level=\"0\" "
                   "text:name=\"Table\"/></text:sequence-decls>"
        + p(marker)
        + p("Tabella <text:sequence text:ref-name=\"refTable0\" text:name=\"Table\" "
            "text:formula=\"ooow:Table+1\" style:num-format=\"1\">1</text:sequence>: prima")
        + p("Tabella <text:sequence text:ref-name=\"refTable1\" text:name=\"Table\" "
            "text:formula=\"ooow:Table+1\" style:num-format=\"1\">2</text:sequence>: seconda");
    QTest::newRow("caption") << caption << DocxFixture() << false
                             << QStringList { "%1\nTabella 1: prima\nTabella 2: seconda" } << false;

    // The same for headings numbered by the outline: each letter begins at 1). Number and title
    // are separate lines of the expectation, so the gap between them in the PDF does not matter.
    OdfFixture headings;
    headings.styles = "<text:outline-style style:name=\"Outline\"><text:outline-level-style text:level=\"1\" "
                      "style:num-format=\"1\" style:num-suffix=\")\"/></text:outline-style>"
                      "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
                      "style:family=\"paragraph\" style:default-outline-level=\"1\"/>";
    headings.body = p(marker)
        + "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Premessa</text:h>"
        + "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Oggetto</text:h>";
    QTest::newRow("numbered headings")
        << headings << DocxFixture() << false << QStringList { "%1\n1)\nPremessa\n2)\nOggetto" } << false;

    // "vedi pagina 2" in every letter, not the page of the whole document.
    OdfFixture pageReference;
    // The break before P1 puts the bookmarked paragraph on page 2 of the letter. In the second
    // letter that is page 4 of the merged document, yet the reference must still say 2.
    pageReference.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                                    "<style:paragraph-properties fo:break-before=\"page\"/></style:style>";
    pageReference.body = p(marker
                             + " vedi pagina <text:bookmark-ref text:reference-format=\"page\" "
                               "text:ref-name=\"Bersaglio\">2</text:bookmark-ref>.")
        + "<text:p text:style-name=\"P1\"><text:bookmark text:name=\"Bersaglio\"/>Allegato</text:p>";
    QTest::newRow("page reference") << pageReference << DocxFixture() << false
                                    << QStringList { "%1 vedi pagina 2.", "Allegato" } << false;

    const QString pageBreak = DocxFixture::paragraph("<w:r><w:br w:type=\"page\"/></w:r>");
    // The Word form of the page reference: a field with a stored result and a bookmark of the same
    // name behind a page break.
    DocxFixture wordPageReference;
    wordPageReference.body
        = DocxFixture::paragraph(DocxFixture::run(marker + " vedi pagina ")
              + DocxFixture::complexField("PAGEREF Bersaglio \\h", "2") + DocxFixture::run("."))
        + pageBreak
        + DocxFixture::paragraph("<w:bookmarkStart w:id=\"7\" w:name=\"Bersaglio\"/>"
            + DocxFixture::run("Allegato") + "<w:bookmarkEnd w:id=\"7\"/>");
    // A picture linked beside the prototype, not held by it.
    OdfFixture linkedPicture;
    // Going one level up from inside the package leads to the folder of the .odt. The test reads
    // the file name out of this link and writes the picture there before the prototype is opened.
    linkedPicture.body = p(marker
        + "<draw:frame draw:name=\"Logo\" text:anchor-type=\"as-char\" svg:width=\"2cm\" svg:height=\"2cm\">"
          "<draw:image xlink:href=\"../logo.png\" xlink:type=\"simple\" xlink:show=\"embed\"/></draw:frame>");
    QTest::newRow("picture beside the prototype")
        << linkedPicture << DocxFixture() << false << QStringList { "%1" } << false;
    // The relationship id ties the drawing in the body to the entry in linkedPictures, so both
    // must use the same one. The value is the file name the test creates.
    DocxFixture wordLinkedPicture;
    wordLinkedPicture.linkedPictures.insert("rIdLogo", "logo.png");
    wordLinkedPicture.body
        = DocxFixture::paragraph(DocxFixture::run(marker) + DocxFixture::linkedPicture("rIdLogo"));
    QTest::newRow("Word picture beside the prototype")
        << OdfFixture() << wordLinkedPicture << false << QStringList { "%1" } << false;
    QTest::newRow("Word page reference") << OdfFixture() << wordPageReference << false
                                         << QStringList { "%1 vedi pagina 2.", "Allegato" } << false;

    DocxFixture wordFooter;
    wordFooter.body = DocxFixture::paragraph(DocxFixture::run("Testo della lettera"));
    wordFooter.footer = DocxFixture::paragraph(DocxFixture::run("Piede ") + DocxFixture::run(marker));
    QTest::newRow("Word footer") << OdfFixture() << wordFooter << false << QStringList { "Piede %1" }
                                 << false;

    DocxFixture wordTextBox;
    wordTextBox.body = DocxFixture::paragraph(DocxFixture::run("Testo")
        + "<w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" id=\"Casella\" "
          "style=\"width:200pt;height:30pt\"><v:textbox><w:txbxContent>"
        + DocxFixture::paragraph(DocxFixture::run("Casella ") + DocxFixture::run(marker))
        + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>");
    QTest::newRow("Word text box") << OdfFixture() << wordTextBox << false << QStringList { "Casella %1" }
                                   << false;

    // Each letter must open with the first-page header, also the second and third, although their
    // first pages are pages 3 and 5 of the merged document.
    DocxFixture firstPage;
    firstPage.body = DocxFixture::paragraph(DocxFixture::run("Pagina uno")) + pageBreak
        + DocxFixture::paragraph(DocxFixture::run("Pagina due"));
    firstPage.firstPageHeader = DocxFixture::paragraph(DocxFixture::run("Prima ") + DocxFixture::run(marker));
    firstPage.header = DocxFixture::paragraph(DocxFixture::run("Seguente ") + DocxFixture::run(marker));
    QTest::newRow("Word first-page header")
        << OdfFixture() << firstPage << false
        << QStringList { "Prima %1\nPagina uno", "Seguente %1\nPagina due" } << false;
    // The same prototype by way of the older format: .docx to .doc, then .doc to .odt.
    QTest::newRow("Word 97 first-page header")
        << OdfFixture() << firstPage << true
        << QStringList { "Prima %1\nPagina uno", "Seguente %1\nPagina due" } << false;

    // Without a marker the headers are equal for all clients, but the change from first to
    // following page must still happen anew in each letter.
    DocxFixture firstPagePlain;
    firstPagePlain.body = DocxFixture::paragraph(DocxFixture::run("Pagina uno ") + DocxFixture::run(marker))
        + pageBreak + DocxFixture::paragraph(DocxFixture::run("Pagina due"));
    firstPagePlain.firstPageHeader = DocxFixture::paragraph(DocxFixture::run("Prima"));
    firstPagePlain.header = DocxFixture::paragraph(DocxFixture::run("Seguente"));
    QTest::newRow("Word first-page header without markers")
        << OdfFixture() << firstPagePlain << false
        << QStringList { "Prima\nPagina uno %1", "Seguente\nPagina due" } << false;
    QTest::newRow("Word 97 first-page header without markers")
        << OdfFixture() << firstPagePlain << true
        << QStringList { "Prima\nPagina uno %1", "Seguente\nPagina due" } << false;

    // Blank pages the office puts in: kept for two-sided printing only,
    // and never counted as a letter's page.
    const QString pageFooter = "<style:footer>"
        + p("Pagina <text:page-number text:select-page=\"current\">1</text:page-number> di "
            "<text:page-count>1</text:page-count>")
        + "</style:footer>";
    // Page 1 is a right-hand page for the office. A letter that restarts at 1 while it falls on a
    // left-hand position makes the office put a blank page before it.
    OdfFixture restart = master(pageFooter, footerStyle);
    restart.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" "
                              "style:master-page-name=\"Standard\"><style:paragraph-properties "
                              "style:page-number=\"1\"/></style:style>";
    restart.body = "<text:p text:style-name=\"P1\">Lettera per " + marker + "</text:p>";
    QTest::newRow("page number restart")
        << restart << DocxFixture() << false << QStringList { "Lettera per %1\nPagina 1 di 1" } << false;
    // Two entries a letter, the second one blank. That gives six for three letters, and the test
    // drops the last, so five pages are expected.
    QTest::newRow("page number restart, two-sided")
        << restart << DocxFixture() << false << QStringList { "Lettera per %1\nPagina 1 di 1", "" } << true;

    // The enclosure starts on a right page: the first letter has a blank
    // page inside, the others none.
    OdfFixture rightPage = master(pageFooter, footerStyle);
    // The layout "pm2" is allowed on right-hand pages only. The enclosure reaches it through P1
    // and the master page "Destra", and that is what forces the blank page in between.
    rightPage.stylesAutomatic += "<style:page-layout style:name=\"pm2\" style:page-usage=\"right\">"
                                 "<style:page-layout-properties fo:page-width=\"21cm\" "
                                 "fo:page-height=\"29.7cm\"/>"
        + footerStyle + "</style:page-layout>";
    rightPage.masterStyles += "<style:master-page style:name=\"Destra\" style:page-layout-name=\"pm2\">"
        + pageFooter + "</style:master-page>";
    rightPage.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" "
                                "style:master-page-name=\"Destra\"/>";
    rightPage.body = p("Lettera per " + marker) + "<text:p text:style-name=\"P1\">Allegato</text:p>";
    // One-sided, the blank page is left out and not numbered either: the enclosure is page 2 of 2
    // although the office would have placed it on page 3.
    QTest::newRow("right page inside")
        << rightPage << DocxFixture() << false
        << QStringList { "Lettera per %1\nPagina 1 di 2", "Allegato\nPagina 2 di 2" } << false;
    // Every letter on a front page: a blank page before each enclosure
    // and each letter but the first.
    QTest::newRow("right page inside, two-sided")
        << rightPage << DocxFixture() << false
        << QStringList { "Lettera per %1\nPagina 1 di 3", "", "Allegato\nPagina 3 di 3", "" } << true;
    // A reference to the enclosure names the page its footer shows.
    OdfFixture rightPageReference = rightPage;
    // The stored result is 2 in both rows that use this body, so the two-sided row passes only if
    // the reference is worked out again.
    rightPageReference.body = p("Lettera per " + marker
                                  + " vedi pagina <text:bookmark-ref text:reference-format=\"page\" "
                                    "text:ref-name=\"Bersaglio\">2</text:bookmark-ref>.")
        + "<text:p text:style-name=\"P1\"><text:bookmark text:name=\"Bersaglio\"/>Allegato</text:p>";
    QTest::newRow("reference after a right page inside")
        << rightPageReference << DocxFixture() << false
        << QStringList { "Lettera per %1 vedi pagina 2.\nPagina 1 di 2", "Allegato\nPagina 2 di 2" } << false;
    // Here the blank page counts, so the enclosure is page 3 and the reference has to agree with
    // the footer. Four entries a letter make twelve, less the blank one at the end: eleven pages.
    QTest::newRow("reference after a right page inside, two-sided")
        << rightPageReference << DocxFixture() << false
        << QStringList { "Lettera per %1 vedi pagina 3.\nPagina 1 di 3", "", "Allegato\nPagina 3 di 3", "" }
        << true;

    // Word's section break to an odd page.
    DocxFixture oddSection;
    // In Word, section properties inside a paragraph describe the section that this paragraph
    // ends. The first section therefore ends before "Allegato", and lastSectionStart sets how the
    // section that holds it begins.
    oddSection.body = DocxFixture::paragraph(DocxFixture::run("Lettera per ") + DocxFixture::run(marker))
        + DocxFixture::paragraph("<w:pPr><w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"
                                 "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr>")
        + DocxFixture::paragraph(DocxFixture::run("Allegato"));
    oddSection.lastSectionStart = "oddPage";
    oddSection.footer
        = DocxFixture::paragraph(DocxFixture::run("Pagina ") + DocxFixture::complexField("PAGE", "1")
            + DocxFixture::run(" di ") + DocxFixture::complexField("NUMPAGES", "2"));
    QTest::newRow("Word odd page section")
        << OdfFixture() << oddSection << false
        << QStringList { "Lettera per %1\nPagina 1 di 2", "Allegato\nPagina 2 di 2" } << false;

    // The prototype's comments stay out of what the client gets.
    OdfFixture comment;
    // The comment stands in the middle of the sentence. The text around it must close up to "testo
    // finale", and the test also searches the PDF for note annotations.
    comment.body = p(marker
        + " testo<office:annotation><dc:creator>Revisore</dc:creator><dc:date>2026-01-05T10:00:00</dc:date>"
        + p("Nota riservata") + "</office:annotation> finale");
    QTest::newRow("comment") << comment << DocxFixture() << false << QStringList { "%1 testo finale" }
                             << false;

    // A carriage return kept in a field's text, which the office writes
    // escaped: read back, it is that character again, not a line end.
    OdfFixture carriageReturn;
    carriageReturn.automaticStyles
        = "<style:style style:name=\"Ta\" style:family=\"table\"><style:table-properties "
          "style:width=\"17cm\" table:align=\"left\"/></style:style>";
    // The character is written as a reference because an XML parser turns a literal carriage
    // return into a line feed. Were it read as a line end, the page text would have "uno due"
    // instead of "unodue".
    carriageReturn.body = p(marker)
        + "<table:table table:name=\"Righe\" table:style-name=\"Ta\"><table:table-column/><table:table-row>"
          "<table:table-cell>"
        + p("Campo <text:text-input text:description=\"Note\">uno&#x0d;due</text:text-input> fine")
        + "</table:table-cell></table:table-row></table:table>";
    QTest::newRow("field with a carriage return")
        << carriageReturn << DocxFixture() << false << QStringList { "%1\nCampo unodue fine" } << false;

    // What the prototype tells of itself, shown by its fields.
    OdfFixture properties;
    // The fields in the body take their values from this metadata. The output starts as an empty
    // document without it, so the values have to reach the merged letters along with the text. The
    // user-defined entry and its field are matched by the name "Commessa".
    properties.files.insert("meta.xml",
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta " + OdfFixture::namespaces()
            + " office:version=\"1.3\"><office:meta><meta:generator>Prova</meta:generator>"
              "<dc:title>Offerta annuale</dc:title><dc:subject>Manutenzione impianti</dc:subject>"
              "<meta:keyword>caldaie</meta:keyword><meta:initial-creator>Ufficio "
              "tecnico</meta:initial-creator>"
              "<meta:creation-date>2026-03-04T10:00:00</meta:creation-date>"
              "<meta:user-defined meta:name=\"Commessa\">C-77</meta:user-defined>"
              "<meta:document-statistic meta:page-count=\"1\" meta:paragraph-count=\"1\"/>"
              "</office:meta></office:document-meta>")
            .toUtf8());
    properties.body = p(marker + " <text:title>Offerta annuale</text:title>")
        + p("Oggetto: <text:subject>Manutenzione impianti</text:subject>")
        + p("Parole: <text:keywords>caldaie</text:keywords>")
        + p("Da: <text:initial-creator>Ufficio tecnico</text:initial-creator>")
        + p("Commessa <text:user-defined text:name=\"Commessa\">C-77</text:user-defined>");
    QTest::newRow("document properties in fields")
        << properties << DocxFixture() << false
        << QStringList { "%1 Offerta annuale\nOggetto: Manutenzione impianti\nParole: caldaie\nDa: Ufficio "
                         "tecnico\nCommessa C-77" }
        << false;

    // The pages of a letter on another page style than its first: their
    // headers are the letter's too.
    OdfFixture switched
        = master("<style:header>" + p("Intestazione " + marker) + "</style:header>", headerStyle);
    // A second master page with a marker of its own in the header. The first paragraph of the
    // letter does not use it, so replacing only in the letter's opening page style would leave
    // this marker standing.
    switched.masterStyles += "<style:master-page style:name=\"Allegato\" style:page-layout-name=\"pm1\">"
                             "<style:header>"
        + p("Allegato per " + marker) + "</style:header></style:master-page>";
    switched.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" "
                               "style:master-page-name=\"Allegato\"/>";
    switched.body = p("Lettera per " + marker) + "<text:p text:style-name=\"P1\">Seguito</text:p>";
    QTest::newRow("page style switched inside the letter")
        << switched << DocxFixture() << false
        << QStringList { "Intestazione %1\nLettera per %1", "Allegato per %1\nSeguito" } << false;

    // The same, from a page style with a first page of its own: letters
    // in turn start on a copy of it, and all switch to the one enclosure.
    OdfFixture switchedFromFirst = master("<style:header>" + p("Intestazione " + marker)
            + "</style:header><style:header-first>" + p("Prima pagina " + marker) + "</style:header-first>",
        headerStyle);
    switchedFromFirst.masterStyles = switched.masterStyles;
    // Puts a first-page header into "Standard" at the point where that master page ends and
    // "Allegato" begins. The search text spans both tags, so it matches at that joint and leaves
    // the end of "Allegato" alone.
    switchedFromFirst.masterStyles.replace(
        "</style:header></style:master-page><style:master-page style:name=\"Allegato\"",
        "</style:header><style:header-first>" + p("Prima pagina " + marker)
            + "</style:header-first></style:master-page><style:master-page style:name=\"Allegato\"");
    switchedFromFirst.automaticStyles = switched.automaticStyles;
    switchedFromFirst.body = switched.body;
    QTest::newRow("page style switched inside the letter, after a first page")
        << switchedFromFirst << DocxFixture() << false
        << QStringList { "Prima pagina %1\nLettera per %1", "Allegato per %1\nSeguito" } << false;

    // Right and left pages with headers of their own.
    OdfFixture mirrored = master("<style:header>" + p("Destra " + marker)
            + "</style:header><style:header-left>" + p("Sinistra " + marker) + "</style:header-left>",
        headerStyle);
    // The search text must match the fixture's opening tag exactly, or the layout would stay
    // unmirrored. Mirrored pages make the office use header-left on left-hand pages and the plain
    // header on right-hand ones.
    mirrored.stylesAutomatic.replace("<style:page-layout style:name=\"pm1\">",
        "<style:page-layout style:name=\"pm1\" style:page-usage=\"mirrored\">");
    mirrored.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                               "<style:paragraph-properties fo:break-before=\"page\"/></style:style>";
    // Three pages: the next letter starts on a left page of the whole,
    // and still shows its right page's header there.
    mirrored.body = p("Pagina uno") + "<text:p text:style-name=\"P1\">Pagina due</text:p>"
        + "<text:p text:style-name=\"P1\">Pagina tre</text:p>";
    QTest::newRow("mirrored page style")
        << mirrored << DocxFixture() << false
        << QStringList { "Destra %1\nPagina uno", "Sinistra %1\nPagina due", "Destra %1\nPagina tre" }
        << false;

    // Word's odd and even pages, three a letter: the next letter starts
    // on an even page of the whole, and shows its odd page's header there.
    DocxFixture oddEven;
    oddEven.body = DocxFixture::paragraph(DocxFixture::run("Pagina uno ") + DocxFixture::run(marker))
        + pageBreak + DocxFixture::paragraph(DocxFixture::run("Pagina due")) + pageBreak
        + DocxFixture::paragraph(DocxFixture::run("Pagina tre"));
    // The plain header serves the odd pages once the document also has one for the even pages.
    oddEven.header = DocxFixture::paragraph(DocxFixture::run("Dispari"));
    oddEven.evenPageHeader = DocxFixture::paragraph(DocxFixture::run("Pari"));
    QTest::newRow("Word odd and even headers")
        << OdfFixture() << oddEven << false
        << QStringList { "Dispari\nPagina uno %1", "Pari\nPagina due", "Dispari\nPagina tre" } << false;
    // Three pages end on a front side, so a blank back is needed before the next letter: four
    // entries a letter, eleven pages after the last blank is dropped.
    QTest::newRow("Word odd and even headers, two-sided")
        << OdfFixture() << oddEven << false
        << QStringList { "Dispari\nPagina uno %1", "Pari\nPagina due", "Dispari\nPagina tre", "" } << true;

    // Word's second section, with a header of its own.
    DocxFixture sections;
    // This header belongs to the section ended by the paragraph that refers to "rIdPrima", so it
    // appears on the first page. The plain header set below belongs to the last section.
    sections.sectionHeaders.insert(
        "rIdPrima", DocxFixture::paragraph(DocxFixture::run("Prima ") + DocxFixture::run(marker)));
    sections.body = DocxFixture::paragraph(DocxFixture::run("Lettera per ") + DocxFixture::run(marker))
        + DocxFixture::paragraph("<w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdPrima\"/>"
                                 "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr>")
        + DocxFixture::paragraph(DocxFixture::run("Allegato"));
    sections.header = DocxFixture::paragraph(DocxFixture::run("Seconda ") + DocxFixture::run(marker));
    QTest::newRow("Word second section with its own header")
        << OdfFixture() << sections << false
        << QStringList { "Prima %1\nLettera per %1", "Seconda %1\nAllegato" } << false;
}

// Merges the row's prototype for three clients and checks two documents: the file as saved, and
// the .odt the office makes of it. For both it compares the number of pages, the text of each
// page, the linked pictures and the reported first page of each letter.
void TextDocumentOfficeTest::everyLetterLikeThePrototype()
{
    QFETCH(OdfFixture, odt);
    QFETCH(DocxFixture, docx);
    QFETCH(bool, asDoc);
    QFETCH(QStringList, pages);
    QFETCH(bool, duplex);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdftotext and pdfimages (poppler-utils) are needed to read the output back");

    // The row's name becomes a folder, with hyphens for spaces: "Word 97 first-page header" gives
    // Word-97-first-page-header. The fixed file names below can then be the same in each row.
    const QString row
        = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QDir(m_dir.path()).mkpath(row);
    const QString folder = m_dir.filePath(row);
    // The pictures a prototype links beside it, which every letter shows.
    QStringList linked = docx.linkedPictures.values();
    // Takes the file name out of a link that leaves the package: "../logo.png" gives "logo.png".
    // Word prototypes list theirs in linkedPictures instead.
    static const QRegularExpression beside(QStringLiteral("xlink:href=\"\\.\\./([^\"]+)\""));
    for (const QRegularExpressionMatch &match : beside.globalMatch(odt.body))
        linked.append(match.captured(1));
    // The files must exist before the prototype is converted or opened, since a link refers to
    // them by place only.
    for (const QString &name : std::as_const(linked)) {
        QFile picture(folder + "/" + name);
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                                             "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
    }
    QString prototype = folder + "/prototipo.odt";
    if (docx.body.isEmpty()) {
        odt.write(prototype);
    } else {
        const QString word = folder + "/prototipo.docx";
        docx.write(word);
        // Up to two conversions in a row. The resulting prototipo.odt is at the same path for each
        // Word row, so it is used right away and the next such row replaces it.
        const QString doc = asDoc ? convert(word, "doc") : word;
        QVERIFY(!doc.isEmpty());
        prototype = convert(doc, "odt");
        QVERIFY(!prototype.isEmpty());
    }

    const QStringList names { "Alfa Srl", "Beta Spa", "Gamma Snc" };
    auto output = TextDocument::createEmpty();
    for (const QString &name : names) {
        // A converted prototype's pictures lie beside the original.
        auto source = TextDocument::open(prototype, folder);
        // FrontPage asks for a right-hand start and so for blank pages between letters where
        // needed; AnyPage lets a letter follow directly.
        const TextRange letter
            = output->pasteLetter(output->range().collapsedToEnd(), source->copy(source->range()),
                duplex ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage);
        // The letter's range covers more than the body here: the rows expect the marker replaced
        // in headers, footers, frames and text boxes as well.
        TextPosition from = letter.start();
        while (const auto inserted = output->replaceNext(letter, from, "//RagioneSociale\\\\", name))
            from = inserted->end();
        // Compares by value, so the names must differ. A name equal to the last one would lose its
        // break.
        if (name != names.last())
            output->insertPageBreak(letter.collapsedToEnd());
    }
    const QString merged = folder + "/lettere.odt";
    output->save(merged);

    // What every page of the PDF shows: the letters in turn, no blank page
    // after the last.
    QStringList expectedPages;
    // Repeats the row's pages for each client with the name filled in. The pages of one letter
    // stay together, which the index arithmetic below depends on.
    for (const QString &name : names) {
        for (const QString &page : pages)
            expectedPages.append(QString(page).replace(QLatin1String("%1"), name));
    }
    // A two-sided row ends with a blank entry for the back of the last letter, and no page is made
    // for it. Dropping entries at the end only leaves the positions of the others unchanged.
    while (!expectedPages.isEmpty() && expectedPages.last().isEmpty())
        expectedPages.removeLast();

    // As PDF straight away, and as the office's own .odt of it.
    const QString resaved = convert(merged, "odt");
    QVERIFY(!resaved.isEmpty());
    // Copied out of the shared conversion folder, where the next row would replace it, and given
    // its own name so that the two PDFs do not overwrite each other.
    const QString resavedCopy = folder + "/lettere-office.odt";
    QVERIFY(QFile::copy(resaved, resavedCopy));
    for (const QString &document : { merged, resavedCopy }) {
        // A linked picture must have moved into the package; a link left as it was would depend on
        // a file beside the document.
        if (!linked.isEmpty())
            QVERIFY2(!OdfFixture::entryNames(document).filter("Pictures/").isEmpty(), qPrintable(document));
        const QString pdf = document + ".pdf";
        // Writes the PDF and returns the page on which each letter starts, counted from 1.
        const QList<int> starts = m_office->convertLetters(document, pdf, names.size());
        const QStringList texts = pageTexts(pdf);
        // Has to come before the loops, which use the same index for texts and expectedPages.
        QCOMPARE(texts.size(), expectedPages.size());
        // No comment of the prototype as a note of the PDF.
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Matches the PDF annotations in which a comment would be stored, its note and its popup
        // window. The word boundary keeps longer names that begin the same way from matching.
        static const QRegularExpression note(QStringLiteral("/Subtype\\s*/(Text|Popup)\\b"));
        QVERIFY2(!QString::fromLatin1(written.readAll()).contains(note), qPrintable(document));
        // Pictures are checked on the first page of each letter. With two pages a letter, letter
        // index 2 starts at page index 4.
        const QList<int> pictures = picturesPerPage(pdf, texts.size());
        for (int letter = 0; letter < names.size(); ++letter)
            QVERIFY2(pictures.value(letter * pages.size()) == linked.size(),
                qPrintable(QStringLiteral("%1, letter %2: %3 pictures")
                               .arg(QFileInfo(document).fileName())
                               .arg(letter + 1)
                               .arg(pictures.value(letter * pages.size()))));
        // Walks the pages in order; where a check fails, the message names the document and the
        // page or shows the page's text.
        for (int page = 0; page < texts.size(); ++page) {
            const QString &text = texts.at(page);
            const QString where
                = QStringLiteral("%1, page %2").arg(QFileInfo(document).fileName()).arg(page + 1);
            // An empty expectation means a really blank page, without header or footer. The loop
            // below would have nothing to look up and would let any text pass.
            if (expectedPages.at(page).isEmpty())
                QVERIFY2(text.isEmpty(), qPrintable(where + ": " + text));
            // Exactly once: zero means that a part is missing, two that a header or a note was
            // drawn twice or came over from another page.
            for (const QString &expected :
                expectedPages.at(page).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                QVERIFY2(text.count(expected) == 1,
                    qPrintable(QStringLiteral("%1: \"%2\" in \"%3\"").arg(where, expected, text)));
            // The markers begin with "//", so any that was not replaced is caught here, also in
            // text the row does not list.
            QVERIFY2(!text.contains(QLatin1String("//")), qPrintable(text));
            // Integer division gives the letter a page belongs to: with three pages a letter, page
            // index 5 belongs to letter index 1.
            const qsizetype letter = page / pages.size();
            for (int other = 0; other < names.size(); ++other)
                QVERIFY2(other == letter || !text.contains(names.at(other)), qPrintable(where + ": " + text));
        }
        // Where each letter starts in the PDF, as a file of its own would.
        QCOMPARE(starts.size(), names.size());
        // The reported pages count from 1 and the list from 0, hence the minus one. value() gives
        // an empty text for a page outside the list, so a wrong number fails the check.
        for (int letter = 0; letter < names.size(); ++letter)
            QVERIFY2(texts.value(starts.at(letter) - 1).contains(names.at(letter)),
                qPrintable(QStringLiteral("letter %1 on page %2").arg(letter + 1).arg(starts.at(letter))));
    }
}

// A long run of letters rather than a few, on a prototype where the start of a letter is hard to
// make out. Each of the pages must carry the header of its own client and no other client's name.
void TextDocumentOfficeTest::noLetterShowsAnotherClientsHeader()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the output back");
    // A letter in sections, the first one hidden, with an endnote (which
    // puts the whole letter in a section of its own) and an enclosure on a
    // page style of its own.
    const QString marker = QStringLiteral("//RagioneSociale\\\\");
    const QString headerStyle = "<style:header-style><style:header-footer-properties fo:min-height=\"0.5cm\" "
                                "fo:margin-bottom=\"0.2cm\"/></style:header-style>";
    // Two page styles with a marker in each header. The opening page uses "Standard", and P1
    // switches to "Allegato" for the enclosure, so both headers have to change from letter to
    // letter.
    OdfFixture fixture;
    fixture.stylesAutomatic.replace("</style:page-layout>", headerStyle + "</style:page-layout>");
    fixture.masterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
                           "<style:header>"
        + p("Intestazione " + marker) + "</style:header></style:master-page>"
        + "<style:master-page style:name=\"Allegato\" style:page-layout-name=\"pm1\"><style:header>"
        + p("Allegato per " + marker) + "</style:header></style:master-page>";
    fixture.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\" "
                              "style:master-page-name=\"Allegato\"/>";
    // The hidden section comes first, so the first paragraph of the letter is one that is never
    // laid out. What decides the page's header has to work although that paragraph takes no place
    // on the page.
    fixture.body = "<text:section text:name=\"Nascosta\" text:display=\"none\">" + p("Testo nascosto")
        + "</text:section><text:section text:name=\"Apertura\">"
        + p("Per " + marker
            + "<text:note text:id=\"e1\" "
              "text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
              "<text:note-body>"
            + p("Nota finale") + "</text:note-body></text:note>")
        + "</text:section><text:section text:name=\"Corpo\">" + p("Testo della lettera") + "</text:section>"
        + "<text:p text:style-name=\"P1\">Allegato</text:p>";
    const QString prototype = m_dir.filePath("sezioni.odt");
    fixture.write(prototype);

    QStringList names;
    // Padded to two digits, "Cliente 01" to "Cliente 30", so that no name is the beginning of
    // another and the pattern below finds each as a whole.
    for (int i = 1; i <= 30; ++i)
        names.append(QStringLiteral("Cliente %1").arg(i, 2, 10, QLatin1Char('0')));
    auto output = TextDocument::createEmpty();
    for (const QString &name : std::as_const(names)) {
        auto source = TextDocument::open(prototype);
        const TextRange letter
            = output->pasteLetter(output->range().collapsedToEnd(), source->copy(source->range()));
        TextPosition from = letter.start();
        // Replaces both the marker in the body and those in the two headers of this letter, before
        // the next letter is pasted.
        while (const auto inserted = output->replaceNext(letter, from, "//RagioneSociale\\\\", name))
            from = inserted->end();
        if (name != names.last())
            output->insertPageBreak(letter.collapsedToEnd());
    }
    const QString merged = m_dir.filePath("sezioni-lettere.odt");
    output->save(merged);
    const QString pdf = merged + ".pdf";
    // The PDF is what matters here; the start pages it returns are not needed.
    m_office->convertLetters(merged, pdf, names.size());
    const QStringList texts = pageTexts(pdf);
    // One opening page and one enclosure page a letter make 60 pages. The number must be right,
    // since the loop derives the client from the page's position.
    QCOMPARE(texts.size(), 2 * names.size());
    static const QRegularExpression client(QStringLiteral("Cliente \\d\\d"));
    for (int page = 0; page < texts.size(); ++page) {
        // Two pages a letter: page index 5 gives name index 2, "Cliente 03", and being odd it must
        // show "Allegato per Cliente 03".
        const QString &own = names.at(page / 2);
        QVERIFY2(texts.at(page).contains((page % 2 ? "Allegato per " : "Intestazione ") + own),
            qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(texts.at(page))));
        // Looks at each client name on the page, not just the first, so a stray one is found even
        // where the right header is present too.
        for (const QRegularExpressionMatch &match : client.globalMatch(texts.at(page)))
            QVERIFY2(match.captured() == own,
                qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(texts.at(page))));
    }
}

// Runs with a QCoreApplication, which needs no display. The class with Q_OBJECT is defined in this
// source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TextDocumentOfficeTest)
#include "tst_textdocument_office.moc"
