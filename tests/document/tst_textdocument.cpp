/*
 * Checks the ODF text layer from end to end. Most tests describe a small package with OdfFixture,
 * write it to a temporary folder, open it as a TextDocument, copy its range into a new output once
 * or several times, replace markers, save, and then read the saved entries back as bytes or
 * through pugixml. Letters go through pasteLetter(), which also takes in headers, footers and
 * numbering, while plain copies go through paste(). The shared state is the folder in m_dir, which
 * init() renews before each test and each data row, so no test can lean on files left by another.
 */
#include "platform/document/Clipboard.h"
#include "platform/document/DocumentError.h"
#include "platform/document/LetterNumbering.h"
#include "platform/document/LinkedPictures.h"
#include "platform/document/OdfXml.h"
#include "platform/document/TextDocument.h"
#include "tests/support/odf/OdfFixture.h"
#include "tools/odtpack/OdtPack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <pugixml.hpp>

namespace {

// After the C++ escapes this is 18 characters: two slashes, the name and two backslashes. Searches
// ignore letter case, but tests that count bytes in a saved entry look for exactly this spelling.
const QString Marker = QStringLiteral("//RagioneSociale\\\\");

// The content goes in as raw XML, not as text. Callers use that to nest elements, so characters
// such as & and < must already be escaped.
QString p(const QString &content)
{
    return QStringLiteral("<text:p>") + content + QStringLiteral("</text:p>");
}

} // namespace

// Several helpers write under fixed names: write() uses "proto.odt" unless told otherwise and
// saved() uses "saved.odt". Within one test a second call replaces the earlier file.
class TextDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void replacesInMainTextOnly_data();
    void replacesInMainTextOnly();
    void wordFieldsKeepTheirShape();
    void fillsHeadersAndFootersPerLetter_data();
    void fillsHeadersAndFootersPerLetter();
    void insertsValueAsText_data();
    void insertsValueAsText();
    void valueTakesFormattingOfFirstCharacter_data();
    void valueTakesFormattingOfFirstCharacter();
    void replacesEveryOccurrenceOnce();
    void searchesOnlyWithinRangeFromPosition();
    void positionsSurviveReplacementsInOtherCopies();

    void newDocumentTakesPrototypeStyles();
    void pastedCopiesGetUniqueNames();
    void samePrototypeSharesStylesAndPictures();
    void linksOutsideThePackageAreDropped_data();
    void linksOutsideThePackageAreDropped();
    void picturesBesideThePrototypeAreEmbedded_data();
    void picturesBesideThePrototypeAreEmbedded();
    void differentPrototypesKeepTheirOwnFormatting();
    void pageBreakStartsCopyOnItsFirstPageStyle_data();
    void pageBreakStartsCopyOnItsFirstPageStyle();
    void pageBreakAtEndStillBreaks();
    void pageAnchoredFramesFollowTheirCopy();
    void pastesAtBlockBoundariesOnly();
    void lettersNumberTheirOwnPagesAndNotes();
    void lettersWrittenOutSaveTheSameDocument_data();
    void lettersWrittenOutSaveTheSameDocument();
    void pageReferencesCountTheLettersPages();
    void relativeLinksKeepTheirTarget();
    void frontPageLettersStartOnOddPages();
    void lettersSayWhetherBlankPagesPrint_data();
    void lettersSayWhetherBlankPagesPrint();
    void formsAndTrackedChangesInEveryCopy();
    void embeddedObjectsInEveryCopy();

    void refusesWhatIsNotAnOdfText_data();
    void refusesWhatIsNotAnOdfText();
    void damagedStylesAreReportedOnPaste();
    void openingLeavesPrototypeUntouched();
    void reopeningReadsChangedFile();
    void savedPackageIsComplete();
    void saveReportsFailure();

    void refusesHostilePackages_data();
    void refusesHostilePackages();
    void dropsEntriesOutsideThePackage();
    void picturesStayPacked();
    void manyMarkersInOneParagraphAsOneByOne_data();
    void manyMarkersInOneParagraphAsOneByOne();

private:
    QString write(const OdfFixture &fixture, const QString &name = QStringLiteral("proto.odt"));
    // Writes the fixture as "proto.odt" and opens that file, for tests that need one document and
    // not its path.
    std::unique_ptr<TextDocument> open(const OdfFixture &fixture);
    // Builds an output holding `copies` copies of the prototype, separated by page breaks.
    std::unique_ptr<TextDocument> merge(const QString &prototype, int copies);
    // The same with letters (pasteLetter), the marker filled with "ACME" in each.
    std::unique_ptr<TextDocument> mergeLetters(const QString &prototype, int copies);
    // Saves the whole document and returns the bytes of one entry. A test that asks for two
    // entries therefore saves twice, and expects both saves to agree.
    QByteArray saved(const TextDocument &document, const QString &entry);
    static int replaceAll(
        TextDocument &document, const TextRange &within, const QString &text, const QString &value);

    // Removes the folder with all its files when it is replaced or destroyed. It is held by
    // pointer so that init() can put a new one in its place.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TextDocumentTest::init()
{
    // Qt Test calls init() before each data row, but after the _data function that made the rows.
    // Paths that depend on the current folder are for that reason best worked out in the test
    // body.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TextDocumentTest::write(const OdfFixture &fixture, const QString &name)
{
    const QString path = m_dir->filePath(name);
    // Writing to the same name again replaces the package, which reopeningReadsChangedFile()
    // relies on.
    fixture.write(path);
    return path;
}

std::unique_ptr<TextDocument> TextDocumentTest::open(const OdfFixture &fixture)
{
    return TextDocument::open(write(fixture));
}

std::unique_ptr<TextDocument> TextDocumentTest::merge(const QString &prototype, int copies)
{
    auto output = TextDocument::createEmpty();
    Clipboard clipboard;
    // The prototype is opened anew for each copy and released at the end of the turn, so the
    // output can't depend on a source that is still open. The clipboard outlives the source and
    // keeps the last fragment.
    for (int i = 0; i < copies; ++i) {
        auto source = TextDocument::open(prototype);
        clipboard.setFragment(source->copy(source->range()));
        // The range is asked for again on each turn because the output has grown; collapsed to its
        // end it gives the place after the last copy. A page break goes between copies only, so 3
        // copies get 2 breaks and no blank page follows the last.
        const TextRange pasted = output->paste(output->range().collapsedToEnd(), clipboard.fragment());
        if (i + 1 < copies)
            output->insertPageBreak(pasted.collapsedToEnd());
    }
    return output;
}

std::unique_ptr<TextDocument> TextDocumentTest::mergeLetters(const QString &prototype, int copies)
{
    auto output = TextDocument::createEmpty();
    for (int i = 0; i < copies; ++i) {
        auto source = TextDocument::open(prototype);
        const TextRange letter
            = output->pasteLetter(output->range().collapsedToEnd(), source->copy(source->range()));
        // Filling uses the range returned by pasteLetter(), so each letter gets its own value
        // although the earlier ones are still in the output. It happens before the page break, as
        // in a real merge, and the range remains usable for placing the break afterwards.
        replaceAll(*output, letter, Marker, QStringLiteral("ACME"));
        if (i + 1 < copies)
            output->insertPageBreak(letter.collapsedToEnd());
    }
    return output;
}

QByteArray TextDocumentTest::saved(const TextDocument &document, const QString &entry)
{
    const QString path = m_dir->filePath(QStringLiteral("saved.odt"));
    document.save(path);
    return OdfFixture::content(path, entry);
}

// Replaces all occurrences in the range by calling replaceNext() until it finds none, and returns
// how many there were.
int TextDocumentTest::replaceAll(
    TextDocument &document, const TextRange &within, const QString &text, const QString &value)
{
    int count = 0;
    TextPosition from = within.start();
    while (const std::optional<TextRange> inserted = document.replaceNext(within, from, text, value)) {
        // The search goes on after the value just put in. Starting again at the old place would
        // find a marker contained in the value itself and never end.
        from = inserted->end();
        ++count;
    }
    return count;
}

void TextDocumentTest::replacesInMainTextOnly_data()
{
    // "expected" is the list of main text paragraphs as displayed. "remaining" counts the marker
    // in the raw bytes of content.xml, which also covers places that the paragraph list leaves
    // out, such as notes and comments.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");
    // Occurrences of the marker, as typed, left in content.xml.
    QTest::addColumn<int>("remaining");

    QTest::newRow("paragraph") << p("Spett. " + Marker + ",") << QStringList { "Spett. ACME," } << 0;
    // The search ignores letter case, and the value goes in as given, whatever the case of the
    // marker it replaces.
    QTest::newRow("other letter case")
        << p("//ragionesociale\\\\ e //RAGIONESOCIALE\\\\") << QStringList { "ACME e ACME" } << 0;
    QTest::newRow("inside a word") << p("x" + Marker + "y") << QStringList { "xACMEy" } << 0;
    // Formatting may cut a marker into several runs. It is matched on the displayed text, so the
    // span in the middle must not hide it.
    QTest::newRow("split across spans")
        << p("//Ragione<text:span text:style-name=\"T1\">Sociale\\\\</text:span>!") << QStringList { "ACME!" }
        << 0;
    QTest::newRow("through a link and a bookmark")
        << p("<text:a xlink:href=\"http://x\">//Ragione</text:a><text:bookmark text:name=\"b\"/>Sociale\\\\")
        << QStringList { "ACME" } << 0;
    QTest::newRow("heading") << "<text:h text:outline-level=\"1\">" + Marker + "</text:h>"
                             << QStringList { "ACME" } << 0;
    QTest::newRow("list") << "<text:list><text:list-item>" + p(Marker) + "</text:list-item></text:list>"
                          << QStringList { "ACME" } << 0;
    QTest::newRow("section") << "<text:section text:name=\"S\">" + p(Marker) + "</text:section>"
                             << QStringList { "ACME" } << 0;
    QTest::newRow("table cell")
        << "<table:table table:name=\"T\"><table:table-column/><table:table-row><table:table-cell>" + p("a")
            + p(Marker) + "</table:table-cell></table:table-row></table:table>"
        << QStringList { "a", "ACME" } << 0;
    QTest::newRow("nested table")
        << "<table:table><table:table-row><table:table-cell><table:table><table:table-row><table:table-cell>"
            + p(Marker)
            + "</table:table-cell></table:table-row></table:table></table:table-cell>"
              "</table:table-row></table:table>"
        << QStringList { "ACME" } << 0;
    // The note's body is not the main text: its marker stays, which is the 1 remaining, and the
    // paragraph reads just "a" without the note or its number.
    QTest::newRow("note left alone") << p(
        "a<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body>"
        + p(Marker) + "</text:note-body></text:note>")
                                     << QStringList { "a" } << 1;
    QTest::newRow("comment left alone")
        << p("a<office:annotation><dc:creator>x</dc:creator>" + p(Marker) + "</office:annotation>")
        << QStringList { "a" } << 1;
    // Text boxes, frames and shapes anchored in the text are filled; their
    // paragraphs are not the main text's.
    QTest::newRow("text box") << p("a<draw:frame draw:name=\"F\" text:anchor-type=\"as-char\"><draw:text-box>"
        + p(Marker) + "</draw:text-box></draw:frame>")
                              << QStringList { "a" } << 0;
    QTest::newRow("frame anchored to the page")
        << "<draw:frame draw:name=\"F\" text:anchor-type=\"page\"><draw:text-box>" + p(Marker)
            + "</draw:text-box></draw:frame>" + p("a")
        << QStringList { "a" } << 0;
    QTest::newRow("shape with text, note inside a text box left alone")
        << p("a<draw:custom-shape draw:name=\"S\"><text:p>" + Marker
               + "<text:note text:note-class=\"footnote\"><text:note-body>" + p(Marker)
               + "</text:note-body></text:note></text:p></draw:custom-shape>")
        << QStringList { "a" } << 1;
    // The two halves look adjacent, yet the frame between them stands for something in the text
    // and breaks the match. The remaining count is 0 all the same, because the bytes hold a tag
    // between the halves and never the marker in one piece.
    QTest::newRow("object inside the marker") << p("//Ragione<draw:frame draw:name=\"F\"/>Sociale\\\\")
                                              << QStringList { "//RagioneSociale\\\\" } << 0;
    // text:s is a real blank in ODF, so the text reads "//Ragione Sociale" and is not the marker.
    // Compare the bookmark and change marks in other rows, which take up no room and do not
    // interrupt it.
    QTest::newRow("blank inside the marker")
        << p("//Ragione<text:s/>Sociale\\\\") << QStringList { "//Ragione Sociale\\\\" } << 0;
    // Both backslashes belong to the marker; a text that ends after one is left untouched.
    QTest::newRow("one backslash only")
        << p("//RagioneSociale\\") << QStringList { "//RagioneSociale\\" } << 0;
    // A match never runs over the end of a paragraph, since replacing it would mean joining two
    // paragraphs.
    QTest::newRow("across paragraphs")
        << p("//Ragione") + p("Sociale\\\\") << QStringList { "//Ragione", "Sociale\\\\" } << 0;
    // The shapes LibreOffice gives Word's content controls and merge fields.
    QTest::newRow("inline content control")
        << p("Spett.le <loext:content-control><text:span text:style-name=\"T1\">//Ragione</text:span>"
             "Sociale\\\\</loext:content-control>")
        << QStringList { "Spett.le ACME" } << 0;
    QTest::newRow("plain-text content control")
        << p("<text:text-input text:description=\"\">" + Marker + "</text:text-input>")
        << QStringList { "ACME" } << 0;
    // The field's shown text holds the marker. The row checks the text only;
    // wordFieldsKeepTheirShape() checks what becomes of the field element.
    QTest::newRow("merge field") << p("<text:database-display text:table-name=\"\" text:table-type=\"table\" "
                                      "text:column-name=\"RagioneSociale\">"
        + Marker + "</text:database-display>")
                                 << QStringList { "ACME" } << 0;
    QTest::newRow("text form field") << p(
        "<field:fieldmark-start text:name=\"Testo1\" field:type=\"vnd.oasis.opendocument.field.FORMTEXT\"/>"
        "<field:fieldmark-separator/>"
        + Marker + "<field:fieldmark-end/>")
                                     << QStringList { "ACME" } << 0;
    // A comment on the marker (Word's comment range) stays on the value.
    QTest::newRow("comment range around the marker")
        << p("<office:annotation office:name=\"c1\"><dc:creator>x</dc:creator>" + p("nota")
               + "</office:annotation>" + Marker + "<office:annotation-end office:name=\"c1\"/>")
        << QStringList { "ACME" } << 0;
    // A change tracked inside a marker: the marker reads as displayed.
    QTest::newRow("tracked insertion inside the marker")
        << p("//Ragione<text:change-start text:change-id=\"ct1\"/>Soc<text:change-end "
             "text:change-id=\"ct1\"/>iale\\\\")
        << QStringList { "ACME" } << 0;
    // A tracked deletion leaves a single point in the text, which has no width, so the marker
    // around it still matches.
    QTest::newRow("tracked deletion inside the marker")
        << p("//Ragione<text:change text:change-id=\"ct2\"/>Sociale\\\\") << QStringList { "ACME" } << 0;
    // No marker here: the row pins down how blanks are read. Leading blanks disappear and a run of
    // them counts as one even when it goes on inside a span, so "  a   " followed by "  b" reads
    // "a b".
    QTest::newRow("blanks collapse as displayed")
        << p("  a   <text:span>  b</text:span>") << QStringList { "a b" } << 0;
}

void TextDocumentTest::replacesInMainTextOnly()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    QFETCH(int, remaining);
    OdfFixture fixture;
    fixture.body = body;
    auto document = open(fixture);
    // The count is not checked here. The paragraph texts and the bytes left over say more about
    // what was replaced and what was not.
    replaceAll(*document, document->range(), Marker, QStringLiteral("ACME"));
    QCOMPARE(document->paragraphTexts(), expected);

    // What was left alone is still in the saved file.
    QCOMPARE(saved(*document, QStringLiteral("content.xml")).count(Marker.toUtf8()), remaining);
}

void TextDocumentTest::wordFieldsKeepTheirShape()
{
    OdfFixture fixture;
    // Three marker shapes side by side: a content control, an input field and a merge field whose
    // marker is also split by a span. The merge field for "Citta" holds no marker and serves as
    // the one that must not change.
    fixture.body = p("<loext:content-control>" + Marker + "</loext:content-control>")
        + p("<text:text-input text:description=\"d\">" + Marker + "</text:text-input>")
        + p("<text:database-display text:column-name=\"RagioneSociale\">//Ragione<text:span "
            "text:style-name=\"T1\">Sociale\\\\</text:span></text:database-display> "
            "<text:database-display text:column-name=\"Citta\">Roma</text:database-display>");
    auto document = open(fixture);
    // One replacement for each of the three marked fields.
    QCOMPARE(replaceAll(*document, document->range(), Marker, QStringLiteral("ACME")), 3);
    const QByteArray content = saved(*document, QStringLiteral("content.xml"));
    // The controls stay around the value.
    QVERIFY(content.contains("<text:p><loext:content-control>ACME</loext:content-control></text:p>"));
    QVERIFY(
        content.contains("<text:p><text:text-input text:description=\"d\">ACME</text:text-input></text:p>"));
    // A merge field that held a marker is plain text now; the others stay fields.
    QVERIFY(content.contains("<text:p>ACME <text:database-display text:column-name=\"Citta\">Roma"));
    // The name occurs in an opening and in a closing tag, so 2 means one field is left. Had the
    // filled field stayed, the count would be 4.
    QCOMPARE(content.count("text:database-display"), 2);
}

void TextDocumentTest::fillsHeadersAndFootersPerLetter_data()
{
    // "names" gives the value for each of the three letters. The values must differ, because the
    // test recognises the last letter by its name.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("forWord");
    // The header of the pages after the first, "%1" standing for the
    // marker, and what it shows.
    QTest::addColumn<QString>("following");
    // Kept apart from "following" because the text shown carries no formatting: in the row with a
    // span, the markup differs from what a reader sees.
    QTest::addColumn<QString>("followingShown");
    // Letters with page styles of their own.
    QTest::addColumn<QList<bool>>("ownPageStyles");
    // Letters can share one page style if its header shows a variable that each letter sets. The
    // rows with true in the last column are the cases where that doesn't work and a letter needs a
    // page style to itself.
    const QString following = QStringLiteral("Seguenti: %1 fine");
    QTest::newRow("values shown through variables") << QStringList { "Uno", "Due",
        "Tre" } << false << following << following << QList<bool> { false, false, false };
    // The tab is what a variable can't show. Only the second letter has one, so only that letter
    // leaves the shared page styles.
    QTest::newRow("a value a variable cannot show") << QStringList { "Uno", "Due\tbis",
        "Tre" } << false << following << following << QList<bool> { false, true, false };
    // The same marker stands once plain and once in a formatted span, and then all three letters
    // get page styles of their own, whatever their values.
    QTest::newRow("two markers formatted apart")
        << QStringList { "Uno", "Due", "Tre" } << false
        << QStringLiteral("Seguenti: %1 e <text:span text:style-name=\"T1\">%1</text:span>")
        << QStringLiteral("Seguenti: %1 e %1") << QList<bool> { true, true, true };
    QTest::newRow("for Word") << QStringList { "Uno", "Due", "Tre" } << true << following << following
                              << QList<bool> { true, true, true };
}

void TextDocumentTest::fillsHeadersAndFootersPerLetter()
{
    QFETCH(QStringList, names);
    QFETCH(bool, forWord);
    QFETCH(QString, following);
    QFETCH(QString, followingShown);
    QFETCH(QList<bool>, ownPageStyles);
    OdfFixture fixture;
    fixture.body = p(Marker);
    // A first page whose style names the next one, as Word's different
    // first page comes from older conversions.
    fixture.masterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\" "
                           "style:next-style-name=\"Seguenti\"><style:header>"
        + p("Prima: " + Marker) + "</style:header><style:footer>" + p("Cap //Cap\\\\")
        + "</style:footer></style:master-page>"
          "<style:master-page style:name=\"Seguenti\" style:page-layout-name=\"pm1\">"
          "<style:header>"
        + p(QString(following).replace("%1", Marker)) + "</style:header></style:master-page>";
    const QString prototype = write(fixture);
    const int markers = 2 + int(following.count("%1"));

    // Copies that are not letters leave headers and footers alone.
    auto pasted = merge(prototype, 2);
    QVERIFY(!pasted->contains(pasted->range(), QStringLiteral("//Cap\\\\")));

    auto output = TextDocument::createEmpty();
    // Set before pasting in this test, while lettersWrittenOutSaveTheSameDocument() sets it after
    // the last letter. Both orders must work, as long as it comes before saving.
    if (forWord)
        output->keepLetterHeadersForWord();
    for (const QString &name : names) {
        auto source = TextDocument::open(prototype);
        const TextRange letter
            = output->pasteLetter(output->range().collapsedToEnd(), source->copy(source->range()));
        // The prototype writes "//Cap" and the search asks for "//cap": contains() ignores letter
        // case, and for a letter's range it looks into the footers as well. For the plain copies
        // above the same question must be answered with no.
        QVERIFY(output->contains(letter, QStringLiteral("//cap\\\\")));
        // Main text, then headers and footers.
        QCOMPARE(replaceAll(*output, letter, Marker, name), markers);
        if (name != names.last())
            output->insertPageBreak(letter.collapsedToEnd());
    }
    // One paragraph per letter, holding nothing but its value. The variables that a letter sets at
    // its start must not show in its text.
    QCOMPARE(output->paragraphTexts(), names);

    pugi::xml_document content;
    // load_string() makes its own copy of the text, so the temporary returned by saved() may go
    // away at the end of the line.
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    pugi::xml_document styles;
    QVERIFY(styles.load_string(saved(*output, QStringLiteral("styles.xml")).constData()));
    // Follows a paragraph to the page it starts: its style name leads to the style in content.xml,
    // whose master page name leads to the page style in styles.xml. A paragraph without such a
    // style starts on the default page, "Standard".
    const auto masterOf = [&](const pugi::xml_node &paragraph) {
        const QString style = QString::fromUtf8(paragraph.attribute("text:style-name").value());
        const QString name = QString::fromUtf8(
            content
                .select_node(QStringLiteral("//style:style[@style:name='%1']/@style:master-page-name")
                                 .arg(style)
                                 .toUtf8()
                                 .constData())
                .attribute()
                .value());
        return styles
            .select_node(QStringLiteral("//style:master-page[@style:name='%1']")
                             .arg(name.isEmpty() ? QStringLiteral("Standard") : name)
                             .toUtf8()
                             .constData())
            .node();
    };
    // A reader that does not work the variables out shows the first
    // letter's values, never the markers (where a letter shows them).
    for (const pugi::xpath_node &get : styles.select_nodes(
             "//style:master-page//text:variable-get[starts-with(@text:name, 'TestoLettera')]"))
        QCOMPARE(QString::fromUtf8(get.node().child_value()), ownPageStyles.first() ? Marker : names.first());
    // Paragraphs that are direct children of the text, so those in headers, notes or frames are
    // not counted. There must be one for each letter.
    const pugi::xpath_node_set paragraphs = content.select_nodes("//office:text/text:p");
    QCOMPARE(paragraphs.size(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        // What a page of the letter shows: its variables' values where the
        // shared page style shows them.
        QHash<QString, QString> values;
        // Collects the variables that the letter sets in its own paragraph. The map is made afresh
        // for each letter, so a value left over from the previous one can't hide a missing
        // setting.
        for (const pugi::xml_node &set : paragraphs[i].node().children("text:variable-set"))
            values.insert(QString::fromUtf8(set.attribute("text:name").value()),
                QString::fromUtf8(set.attribute("office:string-value").value()));
        // Works out the text a reader would see, going down through the nodes and putting the
        // letter's own value in place of each variable. It is a std::function and not auto because
        // it has to call itself.
        const std::function<QString(const pugi::xml_node &)> shown = [&](const pugi::xml_node &node) {
            if (node.type() == pugi::node_pcdata)
                return QString::fromUtf8(node.value());
            if (OdfXml::is(node, "text:tab"))
                return QStringLiteral("\t");
            if (OdfXml::is(node, "text:variable-get")) {
                const QString name = QString::fromUtf8(node.attribute("text:name").value());
                // A variable that the letter never set comes out as "<name unset>", so the
                // comparison fails with the name in its message and not with a bare blank.
                return values.value(name, QStringLiteral("<%1 unset>").arg(name));
            }
            QString text;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                text += shown(child);
            return text;
        };
        // A letter's first page comes from its paragraph, and the pages after it from the style
        // that page names as the next. Both are followed here, so a copied first page that still
        // points at a shared second page would be noticed.
        const pugi::xml_node first = masterOf(paragraphs[i].node());
        QVERIFY(first);
        const QString nextName = QString::fromUtf8(first.attribute("style:next-style-name").value());
        const pugi::xml_node next = styles
                                        .select_node(QStringLiteral("//style:master-page[@style:name='%1']")
                                                         .arg(nextName)
                                                         .toUtf8()
                                                         .constData())
                                        .node();
        QVERIFY2(next, qPrintable(nextName));
        // Each letter's own values on its first page and the ones after.
        QCOMPARE(shown(first.child("style:header")), "Prima: " + names[i]);
        QCOMPARE(shown(first.child("style:footer")), QStringLiteral("Cap //Cap\\\\"));
        QCOMPARE(shown(next.child("style:header")), QString(followingShown).replace("%1", names[i]));
        // Own page styles, or the prototype's shared by all.
        QCOMPARE(QString::fromUtf8(first.attribute("style:name").value()) != QLatin1String("Standard"),
            ownPageStyles[i]);
        // The following page style must be copied or shared together with the first one. A mixture
        // would show one letter's value on another letter's later pages.
        QCOMPARE(nextName != QLatin1String("Seguenti"), ownPageStyles[i]);
    }

    // A letter whose headers hold nothing to replace shares the prototype's
    // page styles with every other letter, and sets no variables.
    auto shared = TextDocument::createEmpty();
    // Replacing a marker that occurs nowhere must not cause any page style to be copied. "//Citta"
    // is in neither the body nor the headers, so each call returns 0.
    for (int i = 0; i < 3; ++i) {
        auto source = TextDocument::open(prototype);
        const TextRange letter
            = shared->pasteLetter(shared->range().collapsedToEnd(), source->copy(source->range()));
        QCOMPARE(replaceAll(*shared, letter, QStringLiteral("//Citta\\\\"), QStringLiteral("Roma")), 0);
        shared->insertPageBreak(letter.collapsedToEnd());
    }
    // The prototype has two page styles, and three letters must not add to them. The blank at the
    // end of the search text keeps longer element names that begin the same way from being
    // counted.
    QCOMPARE(saved(*shared, QStringLiteral("styles.xml")).count("<style:master-page "), 2);
    QVERIFY(!saved(*shared, QStringLiteral("content.xml")).contains("text:variable-set"));
}

void TextDocumentTest::insertsValueAsText_data()
{
    // "expectedText" is what is read back as plain text, "expectedXml" what the file must hold for
    // it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedXml");

    // & and < > are escaped in the file, while quotes can stay as they are, being in text and not
    // in an attribute.
    QTest::newRow("markup characters") << "A&B <c> \"d\" 'e'"
                                       << "A&B <c> \"d\" 'e'"
                                       << "A&amp;B &lt;c&gt; \"d\" 'e'";
    QTest::newRow("tab") << "a\tb"
                         << "a\tb"
                         << "a<text:tab/>b";
    // XML readers of ODF fold a run of plain blanks into one, so the three blanks are written as
    // an element with a count of 3.
    QTest::newRow("run of blanks") << "a   b"
                                   << "a   b"
                                   << "a<text:s text:c=\"3\"/>b";
    // At the ends of the value even a single blank is written as text:s. A value may land at the
    // edge of a paragraph, where a plain blank would not be displayed.
    QTest::newRow("leading and trailing blank") << " a "
                                                << " a "
                                                << "<text:s/>a<text:s/>";
    // A carriage return with a line feed makes one line break, the same as a line feed alone. The
    // value stays in its paragraph; no new paragraph is begun.
    QTest::newRow("CR LF and LF") << "via Roma 1\r\n00100 Roma\nItalia"
                                  << "via Roma 1\n00100 Roma\nItalia"
                                  << "via Roma 1<text:line-break/>00100 Roma<text:line-break/>Italia";
    // These characters are not allowed in XML 1.0 or are of no use in a text, and are left out.
    // The literal is split because b and c are hexadecimal digits and would otherwise be read as
    // part of the escape before them.
    QTest::newRow("control characters dropped") << QString("a\x01"
                                                           "b\x1f"
                                                           "c\x7f")
                                                << "abc"
                                                << "abc";
    QTest::newRow("unicode") << QString::fromUtf8("Città € 😀 «ß»") << QString::fromUtf8("Città € 😀 «ß»")
                             << QString::fromUtf8("Città € 😀 «ß»");
    // The value is put in literally: neither the backslashes nor ".*" or "$1" mean anything to the
    // replacement.
    QTest::newRow("backslashes and pattern characters") << "\\\\ .* $1 \\n"
                                                        << "\\\\ .* $1 \\n"
                                                        << "\\\\ .* $1 \\n";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TextDocumentTest::insertsValueAsText()
{
    QFETCH(QString, value);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedXml);
    OdfFixture fixture;
    // The brackets mark where the value begins and ends, so a blank or a tag too many on either
    // side makes the comparison fail.
    fixture.body = "<text:p text:style-name=\"P1\">[" + Marker + "]</text:p>";
    auto document = open(fixture);
    const std::optional<TextRange> inserted
        = document->replaceNext(document->range(), document->range().start(), Marker, value);
    QVERIFY(inserted);
    // The inserted range is measured in displayed characters, with a tab or a line break counting
    // as one. For the address row that is 10 + 1 + 10 + 1 + 6 = 28, although the value given has
    // 29 characters because of its carriage return.
    QCOMPARE(inserted->end().offset - inserted->start().offset, expectedText.size());
    QCOMPARE(document->paragraphTexts(), QStringList { "[" + expectedText + "]" });

    const QString path = m_dir->filePath(QStringLiteral("out.odt"));
    document->save(path);
    QVERIFY(OdfFixture::content(path, "content.xml").contains(("[" + expectedXml + "]").toUtf8()));
    // Saving and opening again must give the same text, which shows that the escapes are also read
    // back correctly.
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), QStringList { "[" + expectedText + "]" });
}

void TextDocumentTest::valueTakesFormattingOfFirstCharacter_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expectedXml");

    // The marker starts in plain text and ends in bold. The value follows its first character and
    // is plain; the bold span, now empty, is removed.
    QTest::newRow("plain start, bold end")
        << p("a //Ragione<text:span text:style-name=\"Bold\">Sociale\\\\</text:span> b")
        << "<text:p>a ACME b</text:p>";
    QTest::newRow("bold start, plain end")
        << p("a <text:span text:style-name=\"Bold\">//Ragione</text:span>Sociale\\\\ b")
        << "<text:p>a <text:span text:style-name=\"Bold\">ACME</text:span> b</text:p>";
    // The value joins the "x" in the first run, the middle run loses all its text and disappears,
    // and the last run keeps its "y" and its formatting.
    QTest::newRow("three runs, middle emptied")
        << p("<text:span text:style-name=\"A\">x//Rag</text:span><text:span "
             "text:style-name=\"B\">ione</text:span>"
             "<text:span text:style-name=\"C\">Sociale\\\\y</text:span>")
        << "<text:p><text:span text:style-name=\"A\">xACME</text:span>"
           "<text:span text:style-name=\"C\">y</text:span></text:p>";
    // With the marker gone, the blank before "b" becomes the first character of the paragraph,
    // where a plain blank would be dropped on display. It has to be rewritten as text:s to stay
    // visible.
    QTest::newRow("emptied value leaves following blank visible")
        << p("<text:span text:style-name=\"A\">" + Marker + "</text:span> b")
        << "<text:p><text:s/>b</text:p>";
}

void TextDocumentTest::valueTakesFormattingOfFirstCharacter()
{
    QFETCH(QString, body);
    QFETCH(QString, expectedXml);
    OdfFixture fixture;
    fixture.body = body;
    auto document = open(fixture);
    // The value is taken from the expectation: rows that don't mention "ACME" are replaced with an
    // empty value.
    const QString value = expectedXml.contains("ACME") ? QStringLiteral("ACME") : QString();
    // An empty position stands for the start of the document, so the first occurrence is the one
    // replaced.
    QVERIFY(document->replaceNext(document->range(), {}, Marker, value));
    QVERIFY2(saved(*document, "content.xml").contains(expectedXml.toUtf8()), qPrintable(expectedXml));
}

void TextDocumentTest::replacesEveryOccurrenceOnce()
{
    OdfFixture fixture;
    // Two occurrences in one paragraph and one in another letter case make the 3 counted below.
    fixture.body = p(Marker + " " + Marker) + p("//ragionesociale\\\\");
    auto document = open(fixture);
    // A value holding the marker itself is not searched again.
    QCOMPARE(replaceAll(*document, document->range(), Marker, "<" + Marker + ">"), 3);
    QCOMPARE(document->paragraphTexts(),
        (QStringList { "<" + Marker + "> <" + Marker + ">", "<" + Marker + ">" }));
    // The markers found here came in with the values. They are ordinary text for a new search;
    // only the running replacement steps over them.
    QVERIFY(document->contains(document->range(), Marker));
    QVERIFY(!document->contains(document->range(), QStringLiteral("//Cap\\\\")));
    // An empty search text matches nothing. If it matched everywhere, replaceAll() would never
    // come to an end.
    QVERIFY(!document->replaceNext(document->range(), {}, QString(), QStringLiteral("x")));
}

void TextDocumentTest::searchesOnlyWithinRangeFromPosition()
{
    OdfFixture fixture;
    fixture.body = p(Marker) + p(Marker) + p(Marker);
    auto document = open(fixture);
    // A position is a paragraph and an offset in it, both from 0. The range ends at the very start
    // of the third paragraph, so it covers the whole of the second and nothing of the third.
    const TextRange middle({ 1, 0 }, { 2, 0 });
    QCOMPARE(replaceAll(*document, middle, Marker, QStringLiteral("X")), 1);
    QCOMPARE(document->paragraphTexts(), (QStringList { Marker, "X", Marker }));

    // From a position after the last occurrence nothing is found.
    QVERIFY(!document->replaceNext(document->range(), { 2, 1 }, Marker, QStringLiteral("Y")));
    // An occurrence reaching past the range's end is not in it.
    QVERIFY(!document->find(TextRange({ 0, 0 }, { 0, 5 }), { 0, 0 }, Marker));
    // The search starts one character into the first marker, which is thereby missed; the second
    // has become "X", so the third is the next one. In the check before this, the range stops
    // after 5 of the marker's 18 characters and nothing is found either.
    const std::optional<TextRange> found = document->find(document->range(), { 0, 1 }, Marker);
    QVERIFY(found);
    QCOMPARE(found->start(), (TextPosition { 2, 0 }));
}

void TextDocumentTest::positionsSurviveReplacementsInOtherCopies()
{
    OdfFixture fixture;
    fixture.body = p("//ID\\\\ " + Marker) + p(Marker);
    const QString prototype = write(fixture);
    auto output = TextDocument::createEmpty();
    auto source = TextDocument::open(prototype);
    // A fragment can be pasted more than once. Both copies here come from the same one.
    const Fragment fragment = source->copy(source->range());
    const TextRange first = output->paste(output->range().collapsedToEnd(), fragment);
    const TextRange second = output->paste(first.collapsedToEnd(), fragment);
    // The copies touch: the end of the first is the start of the second, with no paragraph in
    // between.
    QCOMPARE(second.start(), first.end());

    // Long values in the second copy, then the first copy by its old range.
    QCOMPARE(replaceAll(*output, second, Marker, QStringLiteral("Una ragione sociale molto lunga")), 2);
    QCOMPARE(replaceAll(*output, first, Marker, QStringLiteral("Uno")), 2);
    // The first copy's range is used a third time after its own text has changed length as well.
    // It still fits because it runs from one paragraph boundary to another, and replacing text
    // inside a paragraph doesn't move those.
    QCOMPARE(replaceAll(*output, first, QStringLiteral("//ID\\\\"), QStringLiteral("1")), 1);
    QCOMPARE(output->paragraphTexts(),
        (QStringList {
            "1 Uno", "Uno", "//ID\\\\ Una ragione sociale molto lunga", "Una ragione sociale molto lunga" }));
}

void TextDocumentTest::newDocumentTakesPrototypeStyles()
{
    OdfFixture fixture;
    fixture.styles = "<style:style style:name=\"Lettera\" style:family=\"paragraph\">"
                     "<style:text-properties fo:font-size=\"13pt\"/></style:style>";
    // The header lives in styles.xml and is reached from the text in three steps: the paragraph's
    // style P1 names the page style "Carta", which holds the header. All of them must come along
    // for the letter to look the same.
    fixture.masterStyles = "<style:master-page style:name=\"Carta\" style:page-layout-name=\"pm1\">"
                           "<style:header><text:p>INTESTAZIONE</text:p></style:header></style:master-page>";
    // P1 is an automatic style, which ODF keeps in content.xml, and its parent "Lettera" is a
    // common one in styles.xml. The checks below look for each in its own entry.
    fixture.automaticStyles
        = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Lettera\" "
          "style:master-page-name=\"Carta\"/>";
    fixture.body = "<text:p text:style-name=\"P1\">Gentile cliente</text:p>";

    auto output = merge(write(fixture), 1);
    QCOMPARE(output->paragraphTexts(), QStringList { "Gentile cliente" });
    const QByteArray styles = saved(*output, "styles.xml");
    QVERIFY(styles.contains("style:name=\"Lettera\""));
    QVERIFY(styles.contains("INTESTAZIONE"));
    const QByteArray content = saved(*output, "content.xml");
    // With a single prototype nothing clashes, so the paragraph keeps the style name it had.
    QVERIFY(content.contains("<text:p text:style-name=\"P1\">Gentile cliente</text:p>"));
    QVERIFY(content.contains("style:master-page-name=\"Carta\""));
}

void TextDocumentTest::pastedCopiesGetUniqueNames()
{
    OdfFixture fixture;
    // One section with one of each thing that carries a name or an id, followed by references to
    // them. Repeating this in a document would give double names, and every reference would lead
    // into the first copy.
    fixture.body = "<text:section text:name=\"Sezione1\" xml:id=\"id1\">"
                   "<text:list xml:id=\"list1\"><text:list-item>"
        + p("a<text:bookmark text:name=\"Inizio\"/><text:reference-mark text:name=\"Rif\"/>"
            "<text:note text:id=\"ftn1\" "
            "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
            "<text:note-body><text:p>nota</text:p></text:note-body></text:note>"
            "<draw:frame draw:name=\"Box1\" text:anchor-type=\"as-char\"><draw:text-box "
            "draw:chain-next-name=\"Box2\">"
            "<text:p/></draw:text-box></draw:frame>"
            "<draw:frame draw:name=\"Box2\" "
            "text:anchor-type=\"as-char\"><draw:text-box><text:p/></draw:text-box>"
            "</draw:frame>"
            // Word's check box, a bookmark to the office.
            "<field:fieldmark text:name=\"Controllo1\" "
            "field:type=\"vnd.oasis.opendocument.field.FORMCHECKBOX\"/>"
            // A shape's formulas are named for its path alone.
            "<draw:custom-shape draw:name=\"Forma\" text:anchor-type=\"as-char\"><draw:enhanced-geometry "
            "draw:enhanced-path=\"M ?Sinistra 0 L ?Destro 0 Z N\">"
            "<draw:equation draw:name=\"Sinistra\" draw:formula=\"left\"/>"
            "<draw:equation draw:name=\"Destro\" draw:formula=\"right\"/>"
            "</draw:enhanced-geometry></draw:custom-shape>")
        + "</text:list-item></text:list><text:list text:continue-list=\"list1\"><text:list-item>"
        + p("<text:bookmark-ref text:ref-name=\"Inizio\">a</text:bookmark-ref>"
            "<text:note-ref text:ref-name=\"ftn1\" text:note-class=\"footnote\">1</text:note-ref>"
            "<text:reference-ref text:ref-name=\"Rif\">a</text:reference-ref>"
            "<text:sequence text:ref-name=\"refFig0\" text:name=\"Figura\">1</text:sequence>"
            "<text:sequence-ref text:ref-name=\"refFig0\" "
            "text:reference-format=\"value\">1</text:sequence-ref>"
            "<text:bookmark-ref text:ref-name=\"Inizio\" "
            "text:reference-format=\"number\">1</text:bookmark-ref>")
        + "</text:list-item></text:list></text:section>"
          "<table:table table:name=\"Tabella1\"><table:table-column/><table:table-row><table:table-cell>"
        + p("c") + "</table:table-cell></table:table-row></table:table>";

    auto output = merge(write(fixture), 3);
    const QByteArray content = saved(*output, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));

    // Returns the attribute values a query selects, in document order.
    const auto values = [&](const char *query) {
        QStringList list;
        for (const pugi::xpath_node &node : xml.select_nodes(query))
            list.append(QString::fromUtf8(node.attribute().value()));
        return list;
    };
    // Expects one value for each of the three copies, all different. The first check makes sure
    // the query found them at all, because an empty list would have no duplicates either.
    const auto checkUnique = [&](const char *query) {
        const QStringList names = values(query);
        QCOMPARE(names.size(), 3);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
    };
    checkUnique("//text:section/@text:name");
    checkUnique("//text:section/@xml:id");
    checkUnique("//text:bookmark/@text:name");
    checkUnique("//field:fieldmark/@text:name");
    checkUnique("//text:reference-mark/@text:name");
    checkUnique("//text:sequence/@text:ref-name");
    checkUnique("//text:note/@text:id");
    checkUnique("//table:table/@table:name");
    // There are two frames in a copy. Asking for the one whose text box names a following box
    // selects just one of them, which is what checkUnique() needs.
    checkUnique("//draw:frame[draw:text-box/@draw:chain-next-name]/@draw:name");
    // The first copy keeps the original names; it is the later ones that are renamed.
    QCOMPARE(values("//text:section[1]/@text:name").first(), QStringLiteral("Sezione1"));

    // Every reference points into its own copy.
    for (const pugi::xpath_node &section : xml.select_nodes("//text:section")) {
        const pugi::xml_node s = section.node();
        // Gives the first match inside one section. The queries begin with a dot, since without it
        // they would search the whole document and find the first copy every time.
        const auto in
            = [&](const char *query) { return QString::fromUtf8(s.select_node(query).attribute().value()); };
        // A name changed on the target has to be changed on whatever refers to it. If only one
        // side were renamed, the pair compared here would differ in the second and third copy.
        QCOMPARE(in(".//text:bookmark-ref/@text:ref-name"), in(".//text:bookmark/@text:name"));
        QCOMPARE(in(".//text:note-ref/@text:ref-name"), in(".//text:note/@text:id"));
        QCOMPARE(in(".//text:reference-ref/@text:ref-name"), in(".//text:reference-mark/@text:name"));
        QCOMPARE(in(".//text:sequence-ref/@text:ref-name"), in(".//text:sequence/@text:ref-name"));
        QCOMPARE(in(".//text:bookmark-ref[@text:reference-format='number']/@text:ref-name"),
            in(".//text:bookmark/@text:name"));
        // The second list continues the first by its id, so that its numbering goes on. It must
        // refer to the list in its own copy.
        QCOMPARE(in(".//text:list[@text:continue-list]/@text:continue-list"), in(".//text:list/@xml:id"));
        // The first box names the second as the one its text flows into. The frame without a
        // following box is the target.
        QCOMPARE(in(".//draw:text-box/@draw:chain-next-name"),
            in(".//draw:frame[not(draw:text-box/@draw:chain-next-name)]/@draw:name"));
        QStringList formulas;
        for (const pugi::xpath_node &equation : s.select_nodes(".//draw:equation/@draw:name"))
            formulas.append(QString::fromUtf8(equation.attribute().value()));
        // Formula names belong to the shape and are called up in its path as "?Sinistra" and
        // "?Destro". Renaming them like the other names would leave the path pointing at nothing,
        // so both stay as they are in all copies.
        QCOMPARE(formulas, QStringList({ "Sinistra", "Destro" }));
        QCOMPARE(in(".//draw:enhanced-geometry/@draw:enhanced-path"),
            QStringLiteral("M ?Sinistra 0 L ?Destro 0 Z N"));
    }
}

void TextDocumentTest::samePrototypeSharesStylesAndPictures()
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    OdfFixture fixture;
    fixture.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                              "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
                              "<style:style style:name=\"fr1\" style:family=\"graphic\"/>";
    fixture.body
        = "<text:p text:style-name=\"P1\">Logo<draw:frame draw:style-name=\"fr1\" draw:name=\"Logo\" "
          "text:anchor-type=\"as-char\" svg:width=\"1cm\" svg:height=\"1cm\"><draw:image "
          "xlink:href=\"Pictures/logo.png\" xlink:type=\"simple\"/></draw:frame></text:p>";
    fixture.files.insert("Pictures/logo.png", png);

    // Five copies of one prototype: what they have in common must be stored once and referred to
    // five times.
    auto output = merge(write(fixture), 5);
    const QString path = m_dir->filePath("out.odt");
    output->save(path);
    const QByteArray content = OdfFixture::content(path, "content.xml");
    // A second definition of P1 would mean that each copy brings its styles along again, and a
    // merge of many letters would grow with every one.
    QCOMPARE(content.count("style:name=\"P1\""), 1);
    QCOMPARE(content.count("style:name=\"fr1\""), 1);
    QCOMPARE(content.count("xlink:href=\"Pictures/logo.png\""), 5);
    QCOMPARE(OdfFixture::entryNames(path).count("Pictures/logo.png"), 1);
    // The stored picture is compared byte for byte with the one in the prototype.
    QCOMPARE(OdfFixture::content(path, "Pictures/logo.png"), png);
    QVERIFY(OdfFixture::content(path, "META-INF/manifest.xml")
                .contains("manifest:full-path=\"Pictures/logo.png\" manifest:media-type=\"image/png\""));
}

void TextDocumentTest::linksOutsideThePackageAreDropped_data()
{
    QTest::addColumn<QString>("href");
    // A picture, but outside the folder of the prototype ("lettere/").
    const QString secret = m_dir->filePath(QStringLiteral("segreto.png"));
    QTest::newRow("file URL") << QUrl::fromLocalFile(secret).toString();
    QTest::newRow("absolute path") << secret;
    // In ODF a relative link starts from inside the package, as if the package were a folder. The
    // first "../" therefore leads to the folder of the prototype, "lettere/", and the second one
    // out of it.
    QTest::newRow("relative, outside") << QStringLiteral("../../segreto.png");
    // Going into "Pictures" first changes nothing: one step back leads to the package, the next to
    // "lettere/" and the third outside.
    QTest::newRow("relative, climbing back") << QStringLiteral("Pictures/../../../segreto.png");
    // %2E is an encoded dot, so this is the same path as "../../segreto.png" once decoded. The
    // check has to be made on the decoded form.
    QTest::newRow("percent-encoded climb") << QStringLiteral("%2E%2E/%2E%2E/segreto.png");
    // The same path written with backslashes, which some systems accept as separators.
    QTest::newRow("backslash climb") << QStringLiteral("..\\..\\segreto.png");
    QTest::newRow("web") << QStringLiteral("http://example.invalid/segreto.png");
}

void TextDocumentTest::linksOutsideThePackageAreDropped()
{
    QFETCH(QString, href);
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // The link goes into an XML attribute, so characters such as & or quotes in a path have to be
    // escaped first.
    const QString link = href.toHtmlEscaped();
    OdfFixture fixture;
    // A linked picture, a linked section and a linked fill beside a picture
    // of the package and a hyperlink, which stay.
    fixture.body = QStringLiteral(
        "<text:p>Logo<draw:frame draw:name=\"Fuori\" text:anchor-type=\"as-char\" svg:width=\"1cm\" "
        "svg:height=\"1cm\"><draw:image xlink:href=\"%1\" xlink:type=\"simple\"/></draw:frame>"
        "<draw:frame draw:name=\"Dentro\" text:anchor-type=\"as-char\" svg:width=\"1cm\" "
        "svg:height=\"1cm\"><draw:image xlink:href=\"./Pictures/dentro.png\"/></draw:frame>"
        "<text:a xlink:type=\"simple\" xlink:href=\"https://example.invalid/sito\">sito</text:a></text:p>"
        "<text:section text:name=\"Collegata\"><text:section-source xlink:href=\"%1\"/>"
        "<text:p>sezione</text:p></text:section>")
                       .arg(link);
    // The same link once more in styles.xml, since a picture used as a fill is named there and not
    // in the text.
    fixture.styles = QStringLiteral("<draw:fill-image draw:name=\"Sfondo\" xlink:href=\"%1\"/>").arg(link);
    fixture.files.insert("Pictures/dentro.png", png);
    // The relative rows lead to a picture that really exists and can be read. It is left out for
    // where it lies, not because it can't be found.
    QFile picture(m_dir->filePath(QStringLiteral("segreto.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(png) == png.size());
    picture.close();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("lettere")));

    // The prototype goes into a subfolder so that there is something above its own folder to lead
    // to.
    auto output = merge(write(fixture, QStringLiteral("lettere/proto.odt")), 2);
    const QString path = m_dir->filePath("out.odt");
    output->save(path);
    const QByteArray content = OdfFixture::content(path, "content.xml");
    const QByteArray styles = OdfFixture::content(path, "styles.xml");
    // Searches for the bare file name, so any spelling of the link that was left behind would be
    // noticed.
    QVERIFY2(!content.contains("segreto"), content.constData());
    QVERIFY2(!styles.contains("segreto"), styles.constData());
    // Two copies, so the picture of the package and the hyperlink appear twice. Dropping links
    // must be limited to those that would load something from outside the package.
    QCOMPARE(content.count("xlink:href=\"./Pictures/dentro.png\""), 2);
    QCOMPARE(content.count("xlink:href=\"https://example.invalid/sito\""), 2);
    QCOMPARE(OdfFixture::content(path, "Pictures/dentro.png"), png);
}

void TextDocumentTest::picturesBesideThePrototypeAreEmbedded_data()
{
    QTest::addColumn<QString>("href");
    // True when the picture must be taken into the output, false when its link must be removed.
    QTest::addColumn<bool>("embedded");
    // The prototype is "lettere/proto.odt": "../" is its own folder.
    QTest::newRow("beside the prototype") << QStringLiteral("../logo.png") << true;
    // %20 stands for the blank in the file name on disk, so the link has to be decoded before the
    // file is looked up.
    QTest::newRow("below its folder") << QStringLiteral("../loghi/logo%20piccolo.png") << true;
    QTest::newRow("leaving the folder") << QStringLiteral("../../fuori.png") << false;
    // Judged by its path the file lies beside the prototype, but the link leads to "fuori.png" one
    // folder up. The place that counts is the one the file really has.
    QTest::newRow("symbolic link leading out") << QStringLiteral("../collegamento.png") << false;
    // "{dir}" is the test's folder.
    QTest::newRow("absolute path into the folder") << QStringLiteral("{dir}/lettere/logo.png") << false;
    // Even a file inside the folder is not taken in through an absolute path or a file URL;
    // relative links are the only ones followed.
    QTest::newRow("file URL into the folder") << QStringLiteral("file://{dir}/lettere/logo.png") << false;
    // The content decides, not the ending of the name: the file holds a line of text.
    QTest::newRow("not an image, named as one") << QStringLiteral("../finto.png") << false;
    // An SVG may itself refer to other files, as the one written below does, so it is not embedded
    // although it lies in the right place.
    QTest::newRow("SVG, which may link files") << QStringLiteral("../disegno.svg") << false;
    QTest::newRow("larger than the limit") << QStringLiteral("../enorme.png") << false;
    QTest::newRow("missing") << QStringLiteral("../manca.png") << false;
}

void TextDocumentTest::picturesBesideThePrototypeAreEmbedded()
{
    QFETCH(QString, href);
    QFETCH(bool, embedded);
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    QDir dir(m_dir->path());
    QVERIFY(dir.mkpath(QStringLiteral("lettere/loghi")));
    // Writes a file under the test's folder. The write is checked, because a missing file would
    // make the rows that expect no picture pass for the wrong reason.
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    put(QStringLiteral("lettere/logo.png"), png);
    put(QStringLiteral("lettere/loghi/logo piccolo.png"), png);
    put(QStringLiteral("fuori.png"), png);
    put(QStringLiteral("lettere/finto.png"), "Non sono una figura.");
    put(QStringLiteral("lettere/disegno.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"file:///etc/passwd\"/></svg>");
    put(QStringLiteral("lettere/enorme.png"), png);
    // Sparse: a picture's start and then nothing up to the limit.
    QVERIFY(
        QFile::resize(m_dir->filePath(QStringLiteral("lettere/enorme.png")), LinkedPictures::MaxSize + 1));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("fuori.png")),
        m_dir->filePath(QStringLiteral("lettere/collegamento.png"))));

    // In the text and in the page header.
    OdfFixture fixture;
    fixture.body = QStringLiteral("<text:p>Logo<draw:frame draw:name=\"Logo\" text:anchor-type=\"as-char\" "
                                  "svg:width=\"1cm\" svg:height=\"1cm\"><draw:image xlink:href=\"%1\" "
                                  "xlink:type=\"simple\" xlink:show=\"embed\"/></draw:frame></text:p>")
                       .arg(QString(href).replace(QStringLiteral("{dir}"), m_dir->path()).toHtmlEscaped());
    // The body is used again as the header, with the frame renamed so that the two names differ.
    // The quotes in the search text limit the change to the frame's name and leave the word "Logo"
    // in the paragraph alone.
    fixture.masterStyles = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
                           "<style:header>"
        + QString(fixture.body).replace("\"Logo\"", "\"Intestazione\"")
        + "</style:header></style:master-page>";
    auto output = merge(write(fixture, QStringLiteral("lettere/proto.odt")), 2);
    const QString path = m_dir->filePath(QStringLiteral("out.odt"));
    output->save(path);
    const QByteArray content = OdfFixture::content(path, QStringLiteral("content.xml"));
    const QByteArray styles = OdfFixture::content(path, QStringLiteral("styles.xml"));
    // Pictures taken in get a name under "Pictures/" that the test doesn't know beforehand, so it
    // is read from the list of entries.
    const QStringList pictures = OdfFixture::entryNames(path).filter(QStringLiteral("Pictures/"));
    // For a refused picture nothing may be stored and no link may be left in the text or the
    // header. The word xlink:href can be searched for as such, because the prototype has no other
    // link.
    if (!embedded) {
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(' ')));
        QVERIFY2(!content.contains("xlink:href"), content.constData());
        QVERIFY2(!styles.contains("xlink:href"), styles.constData());
        return;
    }
    // The header is stored once, in a page style shared by both copies, so it refers to the
    // picture once and the text does so twice. value(0) gives an empty string for an empty list,
    // and the check fails in place of a crash.
    QCOMPARE(styles.count(("xlink:href=\"" + pictures.value(0) + "\"").toUtf8()), 1);
    // One picture in the package, shown by both letters.
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(OdfFixture::content(path, pictures.first()), png);
    QCOMPARE(content.count(("xlink:href=\"" + pictures.first() + "\"").toUtf8()), 2);
    QVERIFY(
        OdfFixture::content(path, QStringLiteral("META-INF/manifest.xml"))
            .contains(("manifest:full-path=\"" + pictures.first() + "\" manifest:media-type=\"image/png\"")
                          .toUtf8()));
}

void TextDocumentTest::differentPrototypesKeepTheirOwnFormatting()
{
    // The two prototypes use the same names for different things: a style P1 that is bold in one
    // and italic in the other, a picture "a.png" with other bytes, and a frame "Logo".
    OdfFixture first;
    first.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                            "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
    first.body
        = "<text:p text:style-name=\"P1\">uno<draw:frame draw:name=\"Logo\" text:anchor-type=\"as-char\">"
          "<draw:image xlink:href=\"Pictures/a.png\"/></draw:frame></text:p>";
    first.files.insert("Pictures/a.png", "first picture");
    const auto userField = [](const char *name) {
        return QStringLiteral("<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
                              "office:string-value=\"x\" text:name=\"%1\"/></text:user-field-decls>")
            .arg(name);
    };
    // Copied before the field declarations are added, so each prototype ends up with a declaration
    // of its own and not with both.
    OdfFixture second = first;
    first.body.prepend(userField("Firma"));
    second.body.prepend(userField("Reparto"));
    second.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                             "<style:text-properties fo:font-style=\"italic\"/></style:style>";
    second.body.replace("uno", "due");
    second.files.insert("Pictures/a.png", "second picture");
    second.styles = "<style:style style:name=\"Solo2\" style:family=\"paragraph\"/>";

    auto output = TextDocument::createEmpty();
    auto a = TextDocument::open(write(first, "a.odt"));
    auto b = TextDocument::open(write(second, "b.odt"));
    const TextRange pastedA = output->paste(output->range().collapsedToEnd(), a->copy(a->range()));
    output->paste(pastedA.collapsedToEnd(), b->copy(b->range()));
    QCOMPARE(output->paragraphTexts(), (QStringList { "uno", "due" }));

    const QString path = m_dir->filePath("out.odt");
    output->save(path);
    pugi::xml_document xml;
    const QByteArray content = OdfFixture::content(path, "content.xml");
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    // Finds the paragraph by how its text begins and returns the style it names. The style's name
    // itself is not checked, since the second prototype's P1 has to get another.
    const auto styleOf = [&](const char *text) {
        const QString name = QString::fromUtf8(
            xml.select_node(
                   QStringLiteral("//text:p[starts-with(., '%1')]/@text:style-name").arg(text).toUtf8())
                .attribute()
                .value());
        return xml.select_node(QStringLiteral("//style:style[@style:name='%1']").arg(name).toUtf8()).node();
    };
    // An attribute that doesn't exist counts as false in pugixml, so this asks whether the bold
    // setting is there, whatever its value.
    QVERIFY(styleOf("uno").child("style:text-properties").attribute("fo:font-weight"));
    QVERIFY(styleOf("due").child("style:text-properties").attribute("fo:font-style"));
    const QString secondPicture = QString::fromUtf8(
        xml.select_node("//text:p[starts-with(., 'due')]//draw:image/@xlink:href").attribute().value());
    // The first prototype keeps the name and the second's picture is stored under a new one.
    // Sharing by name alone would show the wrong logo in the second letter.
    QVERIFY(secondPicture != QLatin1String("Pictures/a.png"));
    QCOMPARE(OdfFixture::content(path, "Pictures/a.png"), QByteArray("first picture"));
    QCOMPARE(OdfFixture::content(path, secondPicture), QByteArray("second picture"));
    // The common style that only the second prototype has must be added to the styles taken from
    // the first.
    QVERIFY(OdfFixture::content(path, "styles.xml").contains("style:name=\"Solo2\""));
    // Both documents' field declarations, once each.
    QCOMPARE(xml.select_nodes("//text:user-field-decl").size(), size_t(2));
    QVERIFY(xml.select_node("//text:user-field-decl[@text:name='Reparto']"));
    QStringList frames;
    for (const pugi::xpath_node &name : xml.select_nodes("//draw:frame/@draw:name"))
        frames.append(QString::fromUtf8(name.attribute().value()));
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames[0] != frames[1]);
}

void TextDocumentTest::pageBreakStartsCopyOnItsFirstPageStyle_data()
{
    QTest::addColumn<QString>("automaticStyles");
    QTest::addColumn<QString>("masterStyles");
    QTest::addColumn<QString>("body");
    // The page style on which the second and third copy must begin.
    QTest::addColumn<QString>("expectedMaster");
    // The style name with which the first copy begins, which has to be the prototype's own. It is
    // empty where the paragraph names none.
    QTest::addColumn<QString>("firstStyle");

    const QString carta = "<style:master-page style:name=\"Carta\" style:page-layout-name=\"pm1\"/>"
                          "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>";
    // The break must name "Carta" again. Without it the second copy would go on with whatever page
    // style the first one ended on.
    QTest::newRow("paragraph with its page style")
        << "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Carta\">"
           "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
        << carta << "<text:p text:style-name=\"P1\">inizio</text:p>" + p("resto") << "Carta"
        << "P1";
    QTest::newRow("paragraph on the default page style")
        << "" << carta << "<text:p text:style-name=\"Standard\">inizio</text:p>"
        << "Standard"
        << "Standard";
    // There is no page style called "Standard" here, so the name can't be taken for granted and
    // the first one in the file is the default.
    QTest::newRow("only page style is the first")
        << ""
        << "<style:master-page style:name=\"Prima\" style:page-layout-name=\"pm1\"/>" << p("inizio")
        << "Prima"
        << "";
    // The office shows nothing of it: a break inside would be lost.
    QTest::newRow("after a hidden section") << "" << carta
                                            << "<text:section text:name=\"Nascosta\" text:display=\"none\">"
            + p("nascosto") + "</text:section><text:p text:style-name=\"Standard\">inizio</text:p>"
                                            << "Standard"
                                            << "Standard";
    // The first block is a table, so both the page style and the break belong in the table's style
    // and not in that of the paragraph in its cell.
    QTest::newRow("leading table")
        << "<style:style style:name=\"Tab1\" style:family=\"table\" style:master-page-name=\"Carta\">"
           "<style:table-properties style:width=\"10cm\"/></style:style>"
        << carta
        << "<table:table table:name=\"T\" table:style-name=\"Tab1\"><table:table-column/><table:table-row>"
           "<table:table-cell>"
            + p("inizio") + "</table:table-cell></table:table-row></table:table>"
        << "Carta"
        << "Tab1";
}

void TextDocumentTest::pageBreakStartsCopyOnItsFirstPageStyle()
{
    QFETCH(QString, automaticStyles);
    QFETCH(QString, masterStyles);
    QFETCH(QString, body);
    QFETCH(QString, expectedMaster);
    QFETCH(QString, firstStyle);
    OdfFixture fixture;
    fixture.automaticStyles = automaticStyles;
    fixture.masterStyles = masterStyles;
    fixture.body = body;
    auto output = merge(write(fixture), 3);

    const QByteArray content = saved(*output, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    const bool table = body.startsWith("<table:table");
    // The paragraph is picked by its complete text, which leaves out "resto" and the hidden
    // "nascosto".
    const char *query = table ? "//table:table" : "//text:p[.='inizio']";
    const char *styleAttribute = table ? "table:style-name" : "text:style-name";
    const pugi::xpath_node_set starts = xml.select_nodes(query);
    QCOMPARE(starts.size(), size_t(3));
    // No break comes before the first copy, so it keeps its style unchanged.
    QCOMPARE(QString::fromUtf8(starts[0].node().attribute(styleAttribute).value()), firstStyle);
    // From the second copy on, the first block needs a style of its own that adds the break and
    // the page style to what it had. Changing P1 itself would put a break before every paragraph
    // that uses it.
    for (size_t copy = 1; copy < 3; ++copy) {
        const QString name = QString::fromUtf8(starts[copy].node().attribute(styleAttribute).value());
        const pugi::xml_node style
            = xml.select_node(QStringLiteral("//office:automatic-styles/style:style[@style:name='%1']")
                                  .arg(name)
                                  .toUtf8())
                  .node();
        QVERIFY2(style, qPrintable(name));
        QCOMPARE(QString::fromUtf8(style.attribute("style:master-page-name").value()), expectedMaster);
        // ODF keeps fo:break-before in a different element for tables and for paragraphs.
        const char *properties = table ? "style:table-properties" : "style:paragraph-properties";
        QCOMPARE(QString::fromUtf8(style.child(properties).attribute("fo:break-before").value()), "page");
        // The copy keeps the rest of its first paragraph's formatting.
        if (automaticStyles.contains("bold"))
            QCOMPARE(
                QString::fromUtf8(style.child("style:text-properties").attribute("fo:font-weight").value()),
                "bold");
        if (table)
            QCOMPARE(QString::fromUtf8(style.child(properties).attribute("style:width").value()), "10cm");
    }
}

void TextDocumentTest::pageBreakAtEndStillBreaks()
{
    OdfFixture fixture;
    fixture.body = p("lettera");
    auto output = merge(write(fixture), 1);
    // A break is normally carried by the block that follows it. Here none does, so an empty
    // paragraph has to carry it.
    output->insertPageBreak(output->range().collapsedToEnd());
    // That paragraph doesn't appear among the texts of the document.
    QCOMPARE(output->paragraphTexts(), QStringList { "lettera" });

    const QByteArray content = saved(*output, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    // The last element of the text, whatever its kind; the next line then requires it to be a
    // paragraph, and the one after that requires it to be empty.
    const pugi::xml_node last = xml.select_node("//office:text/*[last()]").node();
    QCOMPARE(QString::fromUtf8(last.name()), "text:p");
    QVERIFY(!last.first_child());
    const pugi::xml_node style
        = xml.select_node(QStringLiteral("//style:style[@style:name='%1']")
                              .arg(QString::fromUtf8(last.attribute("text:style-name").value()))
                              .toUtf8())
              .node();
    QCOMPARE(
        QString::fromUtf8(style.child("style:paragraph-properties").attribute("fo:break-before").value()),
        "page");
}

void TextDocumentTest::pageAnchoredFramesFollowTheirCopy()
{
    OdfFixture fixture;
    fixture.automaticStyles
        = "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
          "style:wrap=\"none\"/></style:style>";
    // The frame is fixed to page 1 by number. Pasted as it is, the logos of all the copies would
    // lie on top of each other on the first page of the output.
    fixture.body
        = "<draw:frame draw:style-name=\"fr1\" draw:name=\"Logo\" text:anchor-type=\"page\" "
          "text:anchor-page-number=\"1\" svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"2cm\" svg:height=\"1cm\">"
          "<draw:text-box><text:p>LOGO</text:p></draw:text-box></draw:frame>"
        + p("lettera");
    auto output = merge(write(fixture), 2);
    QCOMPARE(output->paragraphTexts(), (QStringList { "lettera", "lettera" }));

    const QByteArray content = saved(*output, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    // No frame may remain tied to a page number, not even in the first copy.
    QVERIFY(!xml.select_node("//draw:frame[@text:anchor-type='page']"));
    const pugi::xpath_node_set frames = xml.select_nodes("//office:text/text:p/draw:frame");
    QCOMPARE(frames.size(), size_t(2));
    for (const pugi::xpath_node &frame : frames) {
        // The frame is now anchored to a paragraph of its copy and moves with it. Its distances
        // are still measured from the page, as the checks on its style show, so the 1 cm from the
        // top puts it in the same place on its own page.
        QCOMPARE(QString::fromUtf8(frame.node().attribute("text:anchor-type").value()), "paragraph");
        QCOMPARE(QString::fromUtf8(frame.node().attribute("svg:y").value()), "1cm");
        const pugi::xml_node style
            = xml.select_node(QStringLiteral("//style:style[@style:name='%1']")
                                  .arg(QString::fromUtf8(frame.node().attribute("draw:style-name").value()))
                                  .toUtf8())
                  .node();
        const pugi::xml_node properties = style.child("style:graphic-properties");
        QCOMPARE(QString::fromUtf8(properties.attribute("style:vertical-rel").value()), "page");
        QCOMPARE(QString::fromUtf8(properties.attribute("style:horizontal-rel").value()), "page");
        // The style is extended for the new anchoring, and its other settings must survive.
        QCOMPARE(QString::fromUtf8(properties.attribute("style:wrap").value()), "none");
    }
}

void TextDocumentTest::pastesAtBlockBoundariesOnly()
{
    OdfFixture fixture;
    fixture.body = p("abcd") + p("ef");
    auto document = open(fixture);
    // The document has two paragraphs, so { 2, 0 } is the boundary after the last one and the
    // fragment holds just "ef".
    const Fragment fragment = document->copy(TextRange({ 1, 0 }, { 2, 0 }));
    QCOMPARE(fragment.blockCount(), 1);
    // Three positions that must be refused: one in the middle of "abcd" for pasting, one in the
    // middle as the start of a copy, and a paragraph that doesn't exist.
    QVERIFY_THROWS_EXCEPTION(DocumentError, document->paste(TextRange({ 0, 2 }), fragment));
    QVERIFY_THROWS_EXCEPTION(DocumentError, document->copy(TextRange({ 0, 1 }, { 2, 0 })));
    QVERIFY_THROWS_EXCEPTION(DocumentError, document->paste(TextRange({ 7, 0 }), fragment));
    // The end of a block is the boundary after it.
    const TextRange pasted = document->paste(TextRange({ 0, 4 }), fragment);
    // Pasting at offset 4, the end of "abcd", puts the new block after it, so the range returned
    // is the second paragraph.
    QCOMPARE(pasted, TextRange({ 1, 0 }, { 2, 0 }));
    QCOMPARE(document->paragraphTexts(), (QStringList { "abcd", "ef", "ef" }));
    // An empty range gives an empty fragment and no error.
    QVERIFY(document->copy(TextRange({ 1, 0 })).isEmpty());
}

void TextDocumentTest::lettersNumberTheirOwnPagesAndNotes()
{
    // The citation serves as the number shown and as part of the id, so the first footnote and the
    // first endnote both get the id "n1".
    const auto note = [](const QString &noteClass, const QString &citation) {
        return QStringLiteral("<text:note text:id=\"n%1\" text:note-class=\"%2\"><text:note-citation>%1"
                              "</text:note-citation><text:note-body>")
                   .arg(citation, noteClass)
            + p("nota") + QStringLiteral("</text:note-body></text:note>");
    };
    OdfFixture fixture;
    // The first paragraph is inside a table, which makes it harder to find the start of a letter.
    // The footnotes are counted 1 and 2 across the table and the text, the endnote has its own
    // count, and the last note has a fixed label that takes no number.
    fixture.body = "<table:table table:name=\"T\"><table:table-row><table:table-cell>"
        + p("Spett.le " + Marker + note("footnote", "1"))
        + "</table:table-cell></table:table-row></table:table>"
        + p("a" + note("footnote", "2") + note("endnote", "1"))
        + p("b<text:note text:note-class=\"footnote\"><text:note-citation "
            "text:label=\"*\">*</text:note-citation>"
            "<text:note-body/></text:note>");
    // Footnotes are to be shown in small Roman numerals. The endnotes have no such setting and
    // keep the ordinary digits.
    fixture.styles = "<text:notes-configuration text:note-class=\"footnote\" style:num-format=\"i\" "
                     "text:start-value=\"0\"/>";
    fixture.masterStyles
        = "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
          "<style:footer><text:p>Pagina <text:page-number text:select-page=\"current\">1"
          "</text:page-number> di <text:page-count style:num-format=\"1\">1</text:page-count>"
          "</text:p></style:footer></style:master-page>";
    // The page count comes from the statistics in meta.xml, where the prototype says 2. A footer
    // that says "1 di 1" is just the text last displayed and is not used for it.
    fixture.files.insert(QStringLiteral("meta.xml"),
        "<office:document-meta " + OdfFixture::namespaces().toUtf8()
            + "><office:meta><meta:document-statistic meta:page-count=\"2\"/></office:meta>"
              "</office:document-meta>");
    const QString prototype = write(fixture);

    auto output = mergeLetters(prototype, 3);
    QCOMPARE(output->paragraphTexts().filter(QStringLiteral("Spett.le")),
        QStringList(3, QStringLiteral("Spett.le ACME")));

    pugi::xml_document content;
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    const pugi::xml_node text = content.document_element().child("office:body").child("office:text");
    // A variable must be declared in ODF before it is used, and just once, however many letters
    // set it.
    QCOMPARE(text.select_nodes(".//text:variable-decl[@text:name='PagineLettera']").size(), size_t(1));
    // Each letter's first paragraph starts its page numbers and holds its page count.
    const pugi::xpath_node_set starts = text.select_nodes(".//text:p[text:page-variable-set]");
    QCOMPARE(starts.size(), size_t(3));
    for (const pugi::xpath_node &start : starts) {
        QVERIFY(QString::fromUtf8(start.node().child_value()).startsWith(QStringLiteral("Spett.le")));
        // The count comes first: the office finds where a letter starts by it.
        const pugi::xml_node count = start.node().first_child();
        QCOMPARE(QString::fromUtf8(count.name()), QStringLiteral("text:variable-set"));
        QCOMPARE(QString::fromUtf8(count.attribute("text:name").value()), QStringLiteral("PagineLettera"));
        // Both pages of the prototype are counted for each letter. The value is set in the text
        // but not displayed, or every letter would begin with a "2".
        QCOMPARE(count.attribute("office:value").as_int(), 2);
        QCOMPARE(QString::fromUtf8(count.attribute("text:display").value()), QStringLiteral("none"));
    }
    // Notes are numbered in each letter from the first, in the configured format.
    QStringList marks;
    for (const pugi::xpath_node &citation : text.select_nodes(".//text:note-citation"))
        marks.append(QString::fromUtf8(citation.node().attribute("text:label").value()) + QLatin1Char('=')
            + QString::fromUtf8(citation.node().child_value()));
    // For each note the fixed label and the text shown, which must agree. Within a letter the
    // footnotes run i, ii and the endnote is 1; the next letter starts again at i. A fixed label
    // keeps the office from numbering the notes on through the whole output.
    QCOMPARE(marks.join(QLatin1Char(' ')),
        QStringLiteral("i=i ii=ii 1=1 *=* i=i ii=ii 1=1 *=* i=i ii=ii 1=1 *=*"));

    // Headers and footers show the letter's page number and page count.
    const QByteArray styles = saved(*output, QStringLiteral("styles.xml"));
    // The page number and the page count of the prototype are both replaced by variables, as the
    // originals would count the pages of all the letters together.
    QVERIFY2(styles.contains("<style:footer><text:p>Pagina <text:page-variable-get style:num-format=\"1\">1"
                             "</text:page-variable-get> di <text:variable-get style:num-format=\"1\" "
                             "text:name=\"PagineLettera\">1</text:variable-get></text:p></style:footer>"),
        styles.constData());

    // Where no page shows a count, the letters carry none for the office
    // to work out; their page numbers still start at 1.
    fixture.masterStyles.clear();
    const QString uncounted = write(fixture, QStringLiteral("senza-conteggio.odt"));
    auto plain = TextDocument::createEmpty();
    // No page break is put between these two letters; the test only looks at what each letter
    // carries at its start.
    for (int i = 0; i < 2; ++i) {
        auto source = TextDocument::open(uncounted);
        plain->pasteLetter(plain->range().collapsedToEnd(), source->copy(source->range()));
    }
    const QByteArray plainContent = saved(*plain, QStringLiteral("content.xml"));
    QCOMPARE(plainContent.count("<text:page-variable-set"), 2);
    // Without a footer that shows the count there is no use for the variable, and neither its
    // declaration nor a setting may be written.
    QVERIFY2(!plainContent.contains("PagineLettera"), plainContent.constData());
}

void TextDocumentTest::lettersWrittenOutSaveTheSameDocument_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("footer");
    // The value contains "%1", which becomes the number of the letter, so that no two letters are
    // alike and a mix-up between them would show.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("forWord");
    // Four letters are enough for most rows. With 300 the written-out form has to be read back in
    // more than one piece.
    QTest::addColumn<int>("copies");

    const QString endnote = QStringLiteral(
        "<text:note text:id=\"n1\" text:note-class=\"endnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>nota</text:p></text:note-body></text:note>");
    // A footer that shows both the page and the count, so letters need variables for the numbering
    // as well as for their values.
    const QString pageCount
        = QStringLiteral("Pagina <text:page-number text:select-page=\"current\">1</text:page-number> di "
                         "<text:page-count style:num-format=\"1\">1</text:page-count>");
    // The endnote in the second paragraph is there because its text and its number have to be kept
    // with the right letter in both ways of holding them.
    const QString letter = p("Spett.le " + Marker) + p("Testo" + endnote);
    // Each letter's first paragraph sets the variables its footer shows.
    QTest::newRow("footer values as variables")
        << letter << pageCount + " - " + Marker << QStringLiteral("ACME %1") << false << 4;
    // Read back in many pieces, first paragraphs among them.
    QTest::newRow("many letters") << letter << pageCount + " - " + Marker << QStringLiteral("ACME %1")
                                  << false << 300;
    // A value with a tab gives each letter its own page styles.
    QTest::newRow("footers of their own")
        << letter << pageCount + " - " + Marker << QStringLiteral("ACME\t%1") << false << 4;
    // For Word the headers can't rely on variables, so the letters get page styles of their own
    // even though their values have no tab.
    QTest::newRow("for Word") << letter << pageCount + " - " + Marker << QStringLiteral("ACME %1") << true
                              << 4;
    // A letter that starts with a table: the table is its first element.
    QTest::newRow("starting with a table")
        << "<table:table table:name=\"T\"><table:table-row><table:table-cell>" + p("Spett.le " + Marker)
            + "</table:table-cell></table:table-row></table:table>" + p("Testo")
        << Marker << QStringLiteral("ACME %1") << false << 4;
    // The row without a footer covers letters that need neither variables for their headers nor
    // copies of page styles.
    QTest::newRow("no footer") << letter << QString() << QStringLiteral("ACME %1") << false << 4;
    // An enclosure on another page style: with footers of their own, each
    // letter's enclosure starts on its own copy.
    const QString enclosure
        = p("Spett.le " + Marker) + "<text:p text:style-name=\"Allegato\">Allegato</text:p>";
    // The tab forces page styles of their own, and the enclosure in the second paragraph switches
    // to another page style. That one has to be copied for each letter too.
    QTest::newRow("enclosure, footers of their own")
        << enclosure << pageCount + " - " + Marker << QStringLiteral("ACME\t%1") << false << 4;
    // Every letter shows an object of its own, stored with the letters written out.
    QTest::newRow("embedded object") << p("Spett.le " + Marker
        + "<draw:frame draw:name=\"Oggetto\" text:anchor-type=\"as-char\" svg:width=\"2cm\" "
          "svg:height=\"1cm\"><draw:object xlink:href=\"./Object 1\" xlink:type=\"simple\"/>"
          "<draw:image xlink:href=\"./ObjectReplacements/Object 1\"/></draw:frame>")
                                     << Marker << QStringLiteral("ACME %1") << false << 4;
}

void TextDocumentTest::lettersWrittenOutSaveTheSameDocument()
{
    QFETCH(QString, body);
    QFETCH(QString, footer);
    QFETCH(QString, value);
    QFETCH(bool, forWord);
    QFETCH(int, copies);

    OdfFixture fixture;
    fixture.body = body;
    if (!footer.isEmpty()) {
        fixture.masterStyles.clear();
        // Both page styles get the same footer, so the marker has to be filled on the enclosure's
        // pages as well as on the first.
        for (const QString &pageStyle : { QStringLiteral("Standard"), QStringLiteral("Allegato") })
            fixture.masterStyles += "<style:master-page style:name=\"" + pageStyle
                + "\" style:page-layout-name=\"pm1\"><style:footer><text:p>" + footer
                + "</text:p></style:footer></style:master-page>";
        fixture.automaticStyles = "<style:style style:name=\"Allegato\" style:family=\"paragraph\" "
                                  "style:master-page-name=\"Allegato\"/>";
    }
    // The object is put into the package for all rows, although only the last row shows it. In the
    // others it is an object that nothing shows.
    fixture.folders.insert(
        QStringLiteral("Object 1/"), QStringLiteral("application/vnd.oasis.opendocument.formula"));
    fixture.files.insert(QStringLiteral("Object 1/content.xml"), "<math>1</math>");
    fixture.files.insert(QStringLiteral("ObjectReplacements/Object 1"), "1");
    fixture.files.insert(QStringLiteral("meta.xml"),
        "<office:document-meta " + OdfFixture::namespaces().toUtf8()
            + "><office:meta><meta:document-statistic meta:page-count=\"2\"/></office:meta>"
              "</office:document-meta>");
    const QString prototype = write(fixture);
    auto source = TextDocument::open(prototype);
    // One fragment serves for all letters of both outputs, so any difference between the files
    // comes from how the letters were held.
    const Fragment fragment = source->copy(source->range());

    // Merges the same letters twice over, once kept in memory and once written out as they are
    // finished, and saves each result under its own name.
    const auto saveLetters = [&](TextDocument::Letters held, const QString &name) {
        auto output = TextDocument::createEmpty(held);
        for (int i = 1; i <= copies; ++i) {
            const TextRange letter = output->pasteLetter(output->range().collapsedToEnd(), fragment);
            replaceAll(*output, letter, Marker, value.arg(i));
            if (i < copies)
                output->insertPageBreak(letter.collapsedToEnd());
        }
        // Asked for after the last letter this time, shortly before saving, when letters already
        // written out can no longer be changed in memory. The result must be the same as for those
        // still held.
        if (forWord)
            output->keepLetterHeadersForWord();
        const QString path = m_dir->filePath(name);
        output->save(path);
        return path;
    };
    const QString inMemory = saveLetters(TextDocument::Letters::InMemory, QStringLiteral("intero.odt"));
    const QString writtenOut = saveLetters(TextDocument::Letters::WrittenOut, QStringLiteral("scritto.odt"));

    // Every letter's value is there, in its text or its own footer.
    const QByteArray written = OdfFixture::content(writtenOut, QStringLiteral("content.xml"))
        + OdfFixture::content(writtenOut, QStringLiteral("styles.xml"));
    // The first check is that the written-out file is right in itself. Two files that both lacked
    // a letter would otherwise pass as equal.
    for (int i = 1; i <= copies; ++i)
        QVERIFY(written.contains(
            value.arg(i).replace(QLatin1Char('\t'), QStringLiteral("<text:tab/>")).toUtf8()));
    // Each letter's enclosure on its own copy of the enclosure's page style.
    if (body.contains(QLatin1String("text:style-name=\"Allegato\"")))
        QCOMPARE(written.count("style:master-page-name=\"Allegato_L"), copies);
    // The same entries in the same order, and then the same bytes in each. This goes beyond equal
    // content: even generated names must not depend on how the letters were held.
    QCOMPARE(OdfFixture::entryNames(writtenOut), OdfFixture::entryNames(inMemory));
    for (const QString &entry : OdfFixture::entryNames(inMemory))
        QCOMPARE(OdfFixture::content(writtenOut, entry), OdfFixture::content(inMemory, entry));
}

void TextDocumentTest::pageReferencesCountTheLettersPages()
{
    OdfFixture fixture;
    // Five references with different fates: two to the page of "Allegato", one to the page of a
    // bookmark that doesn't exist, one whose page the prototype shows as "?", and one to the text
    // of "Allegato" and not its page.
    fixture.body
        = p(Marker
              + " pagina <text:bookmark-ref text:reference-format=\"page\" text:ref-name=\"Allegato\">3"
                "</text:bookmark-ref> e <text:bookmark-ref text:reference-format=\"page\" "
                "text:ref-name=\"Allegato\">3</text:bookmark-ref>, <text:bookmark-ref "
                "text:reference-format=\"page\" text:ref-name=\"Altrove\">5</text:bookmark-ref>, "
                "<text:reference-ref text:reference-format=\"page\" text:ref-name=\"Firma\">?"
                "</text:reference-ref>, <text:bookmark-ref text:reference-format=\"text\" "
                "text:ref-name=\"Allegato\">Allegato</text:bookmark-ref>")
        + p("<text:bookmark text:name=\"Allegato\"/>Allegato<text:reference-mark text:name=\"Firma\"/>");
    auto output = mergeLetters(write(fixture), 3);
    // The first paragraph of each of the three letters, found by its filled-in marker.
    QCOMPARE(output->paragraphTexts().filter(QStringLiteral("ACME")).size(), 3);

    pugi::xml_document content;
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    const pugi::xml_node text = content.document_element().child("office:body").child("office:text");
    QSet<QString> marks;
    const pugi::xpath_node_set starts = text.select_nodes(".//text:p[text:page-variable-set]");
    QCOMPARE(starts.size(), size_t(3));
    for (const pugi::xpath_node &start : starts) {
        const pugi::xml_node paragraph = start.node();
        // One variable for the target's two references, set to what the
        // prototype shows.
        const pugi::xpath_node_set set = paragraph.select_nodes("text:variable-set");
        QCOMPARE(set.size(), size_t(1));
        // The variable's name isn't fixed by the test; it is read here and then has to turn up
        // again in the two references and in the mark.
        const QString variable = QString::fromUtf8(set.first().node().attribute("text:name").value());
        QCOMPARE(set.first().node().attribute("office:value").as_int(), 3);
        QCOMPARE(
            QString::fromUtf8(set.first().node().attribute("text:display").value()), QStringLiteral("none"));
        const pugi::xpath_node_set gets = paragraph.select_nodes("text:variable-get");
        QCOMPARE(gets.size(), size_t(2));
        for (const pugi::xpath_node &get : gets) {
            QCOMPARE(QString::fromUtf8(get.node().attribute("text:name").value()), variable);
            QCOMPARE(QString::fromUtf8(get.node().child_value()), QStringLiteral("3"));
        }
        // A missing target, a page the prototype could not tell and a
        // reference to the text are the office's as they were.
        QCOMPARE(paragraph.select_nodes("text:bookmark-ref").size(), size_t(2));
        // The reference that showed "?" gives no number to start from, so it is not turned into a
        // variable.
        QCOMPARE(paragraph.select_nodes("text:reference-ref").size(), size_t(1));
        // The letter's own target carries a mark of the variable for the
        // office, just before it.
        const pugi::xml_node target = paragraph.next_sibling("text:p");
        // The first bookmark of the target's paragraph is the added mark, and the original
        // bookmark follows right after it. That one is compared by its beginning, since later
        // copies carry a changed name.
        const QString mark = QString::fromUtf8(target.child("text:bookmark").attribute("text:name").value());
        // The variable can be worked out from the mark's name alone, which is how the two are
        // brought together again later.
        QCOMPARE(LetterNumbering::pageReferenceVariable(mark), variable);
        QVERIFY(QString::fromUtf8(target.child("text:bookmark").next_sibling().attribute("text:name").value())
                    .startsWith(QStringLiteral("Allegato")));
        marks.insert(mark);
    }
    // The letters share the variable, declared once; each has its own mark.
    QCOMPARE(text.select_nodes(".//text:variable-decl").size(), size_t(1));
    // The marks are bookmarks and need unique names, although all three lead to the same variable.
    QCOMPARE(marks.size(), 3);
    // An ordinary bookmark must not be mistaken for a mark, so its name gives an empty result.
    QVERIFY(LetterNumbering::pageReferenceVariable(QStringLiteral("Allegato")).isEmpty());
}

void TextDocumentTest::frontPageLettersStartOnOddPages()
{
    OdfFixture fixture;
    // P1 is bold but names no page style, so the letter start has to add both a page style and a
    // page number to a style that had neither.
    fixture.automaticStyles = "<style:style style:name=\"P1\" style:family=\"paragraph\">"
                              "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
    fixture.body = "<text:p text:style-name=\"P1\">Lettera</text:p>" + p("fine");
    const QString prototype = write(fixture);
    auto output = TextDocument::createEmpty();
    for (int i = 0; i < 3; ++i) {
        auto source = TextDocument::open(prototype);
        // The last argument is what makes the letter begin on a front page; the two other tests of
        // letters above leave it out.
        const TextRange letter = output->pasteLetter(output->range().collapsedToEnd(),
            source->copy(source->range()), TextDocument::LetterStart::FrontPage);
        if (i < 2)
            output->insertPageBreak(letter.collapsedToEnd());
    }

    // Page number 1 on the default page style: an odd page, so the office
    // starts every letter on a front page; the letter keeps its formatting.
    pugi::xml_document content;
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    const pugi::xml_node root = content.document_element();
    const pugi::xpath_node_set starts = root.select_nodes("//office:text/text:p[text:page-variable-set]");
    QCOMPARE(starts.size(), size_t(3));
    for (const pugi::xpath_node &start : starts) {
        const QString name = QString::fromUtf8(start.node().attribute("text:style-name").value());
        // The name found on the paragraph is looked up among the automatic styles. It need not be
        // P1, because P1 itself has no room for a page number without changing other paragraphs.
        const pugi::xml_node style
            = root.child("office:automatic-styles")
                  .find_child_by_attribute("style:style", "style:name", name.toUtf8().constData());
        QVERIFY2(style, qPrintable(name));
        QCOMPARE(
            QString::fromUtf8(style.attribute("style:master-page-name").value()), QStringLiteral("Standard"));
        // The page number is written for all three letters, the first included.
        QCOMPARE(style.child("style:paragraph-properties").attribute("style:page-number").as_int(), 1);
        QCOMPARE(QString::fromUtf8(style.child("style:text-properties").attribute("fo:font-weight").value()),
            QStringLiteral("bold"));
    }
}

void TextDocumentTest::lettersSayWhetherBlankPagesPrint_data()
{
    QTest::addColumn<QByteArray>("settings"); // the prototype's settings.xml; none when empty
    QTest::addColumn<bool>("frontPage");
    // The settings as an office writes them: blank pages are printed, and there is a second
    // setting that has nothing to do with them.
    const QByteArray office = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings "
                              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                              "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
                              "xmlns:ooo=\"http://openoffice.org/2004/office\"><office:settings>"
                              "<config:config-item-set config:name=\"ooo:configuration-settings\">"
                              "<config:config-item config:name=\"PrintEmptyPages\" "
                              "config:type=\"boolean\">true</config:config-item><config:config-item "
                              "config:name=\"TabsRelativeToIndent\" config:type=\"boolean\">false"
                              "</config:config-item></config:config-item-set></office:settings>"
                              "</office:document-settings>";
    QTest::newRow("no settings") << QByteArray() << false;
    QTest::newRow("the office's settings") << office << false;
    QTest::newRow("the office's settings, front page") << office << true;
    // The first 200 characters break off in the middle of the XML, so it can't be read. The paste
    // must not fail over this and treats the prototype as one without settings.
    QTest::newRow("damaged settings") << office.left(200) << false;
}

// The office prints the blank pages it puts in, and keeps them in a PDF,
// as the document's settings say: only for letters on front pages.
void TextDocumentTest::lettersSayWhetherBlankPagesPrint()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, frontPage);
    OdfFixture fixture;
    fixture.body = p("Lettera");
    if (!settings.isEmpty())
        fixture.files.insert("settings.xml", settings);
    const QString prototype = write(fixture);
    auto output = TextDocument::createEmpty();
    auto source = TextDocument::open(prototype);
    // The output is still empty, so its whole range is also its end.
    output->pasteLetter(output->range(), source->copy(source->range()),
        frontPage ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage);

    pugi::xml_document saved;
    // The local document has the same name as the helper, hence the this-> in front of the call.
    QVERIFY(saved.load_string(this->saved(*output, QStringLiteral("settings.xml")).constData()));
    const pugi::xml_node root = saved.document_element();
    // The prefix is needed because "ooo:" occurs in the name of the group of settings. It must be
    // declared even when the prototype brought no settings at all.
    QCOMPARE(QString::fromUtf8(root.attribute("xmlns:ooo").value()), "http://openoffice.org/2004/office");
    const pugi::xpath_node_set items = root.select_nodes(
        "office:settings/config:config-item-set[@config:name='ooo:configuration-settings']"
        "/config:config-item[@config:name='PrintEmptyPages']");
    // Exactly one entry: the prototype's own setting is changed and not joined by a second one
    // that contradicts it.
    QCOMPARE(items.size(), size_t(1));
    // The prototype's "true" gives way to "false" for letters that may start on any page, so the
    // office doesn't print blank pages nobody asked for.
    QCOMPARE(QString::fromUtf8(items.first().node().text().get()), frontPage ? "true" : "false");
    // The prototype's other settings stay.
    QCOMPARE(bool(root.select_node("//config:config-item[@config:name='TabsRelativeToIndent']")),
        settings.endsWith("</office:document-settings>"));
}

void TextDocumentTest::formsAndTrackedChangesInEveryCopy()
{
    OdfFixture fixture;
    // A form field and a tracked change are each made of two parts: a description at the head of
    // the document and a place in the text that refers to it by id.
    fixture.body
        = "<office:forms form:automatic-focus=\"false\"><form:form form:name=\"Form\">"
          "<form:text form:name=\"Casella\" xml:id=\"control1\" form:id=\"control1\"/>"
          "</form:form></office:forms>"
          "<text:tracked-changes><text:changed-region xml:id=\"ct1\" text:id=\"ct1\"><text:insertion>"
          "<office:change-info><dc:creator>Anna</dc:creator><dc:date>2026-01-01T10:00:00</dc:date>"
          "</office:change-info></text:insertion></text:changed-region></text:tracked-changes>"
        + p("Nome: <draw:control text:anchor-type=\"as-char\" draw:control=\"control1\" svg:width=\"4cm\" "
            "svg:height=\"0.6cm\"/>")
        + p("<text:change-start text:change-id=\"ct1\"/>aggiunto<text:change-end text:change-id=\"ct1\"/>");
    auto output = merge(write(fixture), 3);

    pugi::xml_document content;
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    const pugi::xml_node text = content.document_element().child("office:body").child("office:text");
    // ODF wants these two before any other content of the text, in this order. With three copies
    // their parts have to be gathered there and not left where each copy was pasted.
    QCOMPARE(QString::fromUtf8(text.first_child().name()), QStringLiteral("office:forms"));
    QCOMPARE(
        QString::fromUtf8(text.first_child().next_sibling().name()), QStringLiteral("text:tracked-changes"));

    // Each copy has its own control and its own change, under a name of its own.
    QSet<QString> controls;
    for (const pugi::xpath_node &control : text.select_nodes("office:forms/form:form/form:text")) {
        const QString id = QString::fromUtf8(control.node().attribute("form:id").value());
        // The id is written twice on a control, in an older and a newer attribute, and both have
        // to be renamed alike.
        QCOMPARE(QString::fromUtf8(control.node().attribute("xml:id").value()), id);
        controls.insert(id);
    }
    QSet<QString> shapes;
    for (const pugi::xpath_node &shape : text.select_nodes(".//text:p/draw:control"))
        shapes.insert(QString::fromUtf8(shape.node().attribute("draw:control").value()));
    QCOMPARE(controls.size(), 3);
    // Comparing the sets shows that each shape in the text has its control and that none is left
    // without one.
    QCOMPARE(shapes, controls);

    QSet<QString> changes;
    for (const pugi::xpath_node &region : text.select_nodes("text:tracked-changes/text:changed-region"))
        changes.insert(QString::fromUtf8(region.node().attribute("text:id").value()));
    QSet<QString> starts;
    QSet<QString> ends;
    for (const pugi::xpath_node &mark : text.select_nodes(".//text:p/text:change-start"))
        starts.insert(QString::fromUtf8(mark.node().attribute("text:change-id").value()));
    for (const pugi::xpath_node &mark : text.select_nodes(".//text:p/text:change-end"))
        ends.insert(QString::fromUtf8(mark.node().attribute("text:change-id").value()));
    QCOMPARE(changes.size(), 3);
    // A change has a start and an end in the text and its description at the head. All three sets
    // must hold the same three ids, or a change would lose its author or its extent.
    QCOMPARE(starts, changes);
    QCOMPARE(ends, changes);
}

void TextDocumentTest::embeddedObjectsInEveryCopy()
{
    // A frame that shows an object and, for programs that can't display it, a replacement picture.
    // All places marked %1 get the same number.
    const auto object = [](int n) {
        return QStringLiteral(
            "<draw:frame draw:name=\"Oggetto%1\" text:anchor-type=\"as-char\" svg:width=\"2cm\" "
            "svg:height=\"1cm\"><draw:object xlink:href=\"./Object %1\" xlink:type=\"simple\"/>"
            "<draw:image xlink:href=\"./ObjectReplacements/Object %1\"/></draw:frame>")
            .arg(n);
    };
    OdfFixture fixture;
    fixture.body = p("Formule: " + object(1) + " e " + object(2));
    // Objects 1 and 2 are shown; nothing shows object 3.
    for (int n = 1; n <= 3; ++n) {
        // An object is a folder in the package, with a media type of its own in the manifest and
        // its content below it. The number written inside tells later which one it was.
        const QString folder = QStringLiteral("Object %1/").arg(n);
        fixture.folders.insert(folder, QStringLiteral("application/vnd.oasis.opendocument.formula"));
        fixture.files.insert(
            folder + QStringLiteral("content.xml"), QByteArray("<math>") + QByteArray::number(n) + "</math>");
        fixture.files.insert(QStringLiteral("ObjectReplacements/Object %1").arg(n), QByteArray::number(n));
    }
    auto output = merge(write(fixture), 3);
    const QString saved = m_dir->filePath(QStringLiteral("oggetti.odt"));
    output->save(saved);

    pugi::xml_document content;
    QVERIFY(content.load_string(OdfFixture::content(saved, QStringLiteral("content.xml")).constData()));
    QStringList objects;
    QStringList pictures;
    for (const pugi::xpath_node &frame : content.select_nodes("//draw:frame")) {
        // The link begins with "./", which the names of the entries don't have, so the first two
        // characters are cut off.
        objects.append(
            QString::fromUtf8(frame.node().child("draw:object").attribute("xlink:href").value()).mid(2));
        pictures.append(
            QString::fromUtf8(frame.node().child("draw:image").attribute("xlink:href").value()).mid(2));
    }
    // Six frames, each with an object and a picture of its own, all stored
    // with what they held.
    QCOMPARE(objects.size(), 6);
    // Two objects in three copies make six, each under a different name. Objects are not shared
    // between copies the way pictures are.
    QCOMPARE(QSet<QString>(objects.begin(), objects.end()).size(), 6);
    QCOMPARE(QSet<QString>(pictures.begin(), pictures.end()).size(), 6);
    const QString manifest
        = QString::fromUtf8(OdfFixture::content(saved, QStringLiteral("META-INF/manifest.xml")));
    for (int i = 0; i < 6; ++i) {
        // The frames alternate in document order, so frames 0 to 5 must hold the contents 1, 2, 1,
        // 2, 1, 2.
        const QByteArray expected = QByteArray::number(i % 2 + 1);
        QCOMPARE(OdfFixture::content(saved, objects.at(i) + QStringLiteral("/content.xml")),
            "<math>" + expected + "</math>");
        QCOMPARE(OdfFixture::content(saved, pictures.at(i)), expected);
        // The folder itself needs its line in the manifest, with the slash at the end, as that is
        // where the type of the object is stated.
        QVERIFY2(
            manifest.contains(QStringLiteral("manifest:full-path=\"%1/\" manifest:media-type=\"application/"
                                             "vnd.oasis.opendocument.formula\"")
                                  .arg(objects.at(i))),
            qPrintable(manifest));
    }
    // Stored objects that nothing shows are left out.
    const QStringList entries = OdfFixture::entryNames(saved);
    // This covers the names given to copies too: no entry at all may contain "Object 3".
    QCOMPARE(entries.filter(QStringLiteral("Object 3")), QStringList());
    // The slash in front leaves out the main content.xml, so the six are those of the objects.
    QCOMPARE(entries.filter(QStringLiteral("/content.xml")).size(), 6);
}

void TextDocumentTest::relativeLinksKeepTheirTarget()
{
    OdfFixture fixture;
    // Five links: a file beside the prototype, one in the folder above, a web address, a place in
    // the same document, and a picture that doesn't exist.
    fixture.body = p("<text:a xlink:type=\"simple\" xlink:href=\"../allegato%20uno.pdf\">a</text:a>"
                     "<text:a xlink:href=\"../../fuori.pdf\">b</text:a>"
                     "<text:a xlink:href=\"http://example.com/c\">c</text:a>"
                     "<text:a xlink:href=\"#segnalibro\">d</text:a>"
                     "<draw:frame draw:name=\"F\" text:anchor-type=\"as-char\"><draw:image "
                     "xlink:href=\"../logo.png\"/></draw:frame>");
    QDir(m_dir->path()).mkpath(QStringLiteral("prototipi"));
    // The prototype lies one folder down while the output doesn't, so a relative link copied as it
    // is would lead somewhere else.
    const QString prototype = write(fixture, QStringLiteral("prototipi/lettera.odt"));
    auto output = merge(prototype, 2);

    QStringList targets;
    pugi::xml_document content;
    QVERIFY(content.load_string(saved(*output, QStringLiteral("content.xml")).constData()));
    // Takes in all links of the document, whatever element they are on. That includes the
    // picture's, which must no longer be there.
    for (const pugi::xpath_node &link : content.select_nodes("//@xlink:href"))
        targets.append(QString::fromUtf8(link.attribute().value()));
    // The encoded form is needed for the comparison, because the blank in "allegato uno.pdf" must
    // still be written as %20 in the saved link.
    const QString folder = QUrl::fromLocalFile(m_dir->path()).toString(QUrl::FullyEncoded);
    // A missing picture beside the prototype has nothing to embed.
    const QStringList once { folder + "/prototipi/allegato%20uno.pdf", folder + "/fuori.pdf",
        "http://example.com/c", "#segnalibro" };
    // The two file links have become complete addresses; the web address and the link within the
    // document are unchanged. Both copies give the same list, one after the other.
    QCOMPARE(targets, once + once);
}

void TextDocumentTest::refusesWhatIsNotAnOdfText_data()
{
    // "kind" tells the test what file to make, and "expected" is a part of the message that the
    // user must see for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << "missing"
                                  << "non esiste";
    QTest::newRow("folder") << "folder"
                            << "non è un file";
    QTest::newRow("plain text") << "text"
                                << "non è un documento di testo ODF valido";
    QTest::newRow("empty file") << "empty"
                                << "non è un documento di testo ODF";
    // A file that begins like a package but can't be read as one gets the same message as plain
    // text.
    QTest::newRow("truncated package") << "truncated"
                                       << "non è un documento di testo ODF valido";
    QTest::newRow("Word document") << "docx"
                                   << "non è un documento di testo ODF";
    QTest::newRow("spreadsheet") << "spreadsheet"
                                 << "non è un documento di testo ODF";
    // The package as such is in order here, so the message names the damaged part.
    QTest::newRow("damaged XML") << "xml"
                                 << "è danneggiato: \"content.xml\" non è un XML valido";
    QTest::newRow("no content") << "nocontent"
                                << "manca \"content.xml\"";
    QTest::newRow("password") << "password"
                              << "protetto da password";
}

void TextDocumentTest::refusesWhatIsNotAnOdfText()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString path = m_dir->filePath("prototipo.odt");
    OdfFixture fixture;
    fixture.body = p("testo");
    // Left open on purpose: the kinds that use it add their own entries and the closing tag.
    const QByteArray manifestStart
        = "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
          "manifest:1.0\"><manifest:file-entry manifest:full-path=\"/\" "
          "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>";
    if (kind == "folder") {
        // A folder is created under the name of the document, so the path exists but there is no
        // file to read.
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "text") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of this branch, when the object goes away, so the line is
        // on disk before the document is opened.
        file.write("Caro cliente,\n");
    } else if (kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "truncated") {
        fixture.write(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting the file in half loses the directory of a ZIP package, which stands at its end.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == "docx") {
        // A proper ZIP package with other parts in it and no "mimetype" entry.
        QVERIFY(OdtPack::writeZip(
            path, { { "[Content_Types].xml", "<Types/>" }, { "word/document.xml", "<w:document/>" } }));
    } else if (kind == "spreadsheet") {
        fixture.mimetype = "application/vnd.oasis.opendocument.spreadsheet";
        fixture.write(path);
    } else if (kind == "xml") {
        fixture.body = "<text:p>testo";
        fixture.write(path);
    } else if (kind == "nocontent") {
        // The type is right and the manifest can be read; all that is missing is the text.
        QVERIFY(OdtPack::writeZip(path,
            { { "mimetype", "application/vnd.oasis.opendocument.text" },
                { "META-INF/manifest.xml", manifestStart + "</manifest:manifest>" } },
            "mimetype"));
    } else if (kind == "password") {
        // What gives a protected document away is the encryption entry in the manifest. The
        // content is unreadable bytes, and the message must speak of the password and not of
        // damaged XML.
        QVERIFY(OdtPack::writeZip(path,
            { { "mimetype", "application/vnd.oasis.opendocument.text" }, { "content.xml", "\x01\x02binary" },
                { "META-INF/manifest.xml",
                    manifestStart
                        + "<manifest:file-entry manifest:full-path=\"content.xml\" "
                          "manifest:media-type=\"text/xml\"><manifest:encryption-data/>"
                          "</manifest:file-entry></manifest:manifest>" } },
            "mimetype"));
    }

    try {
        // The result is not needed. If opening succeeds, the next line makes the test fail.
        TextDocument::open(path);
        QFAIL("no error");
    } catch (const DocumentError &error) {
        QVERIFY2(error.description().contains(expected), qPrintable(error.description()));
        // The message must also say which file it is about, written the way the system writes
        // paths.
        QVERIFY2(
            error.description().contains(QDir::toNativeSeparators(path)), qPrintable(error.description()));
    }
}

void TextDocumentTest::damagedStylesAreReportedOnPaste()
{
    OdfFixture fixture;
    fixture.body = p("testo");
    // The tag is never finished, which makes styles.xml invalid while content.xml stays in order.
    fixture.styles = "<style:style style:name=\"Rotto\"";
    fixture.files.insert("Pictures/logo.png", "png");
    // Opening happens outside the try block and must succeed; the damage comes to light when the
    // styles are needed for the paste.
    auto source = open(fixture);
    auto output = TextDocument::createEmpty();
    try {
        // A paste that fails must leave the output as it was. The checks after the block look at
        // the text and at the pictures, since either might have been added before the styles were
        // read.
        output->paste(output->range(), source->copy(source->range()));
        QFAIL("no error");
    } catch (const DocumentError &error) {
        QVERIFY2(error.description().contains("\"styles.xml\" non è un XML valido"),
            qPrintable(error.description()));
    }
    // Nothing of the damaged source came along.
    QVERIFY(output->paragraphTexts().isEmpty());
    // The output can still be saved after the failed paste.
    const QString path = m_dir->filePath("out.odt");
    output->save(path);
    QVERIFY(!OdfFixture::entryNames(path).contains("Pictures/logo.png"));
}

void TextDocumentTest::openingLeavesPrototypeUntouched()
{
    OdfFixture fixture;
    fixture.body = p(Marker);
    const QString path = write(fixture);
    // With the write permission gone, opening must work with reading alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Content and time are noted before the document is opened, because rewriting the same bytes
    // would show up in the time only.
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        auto document = TextDocument::open(path);
        // The replacement is made in the opened document in memory; nothing may reach the file,
        // since save() isn't called.
        QVERIFY(document->replaceNext(document->range(), {}, Marker, QStringLiteral("x")));
        auto output = TextDocument::createEmpty();
        output->paste(output->range(), document->copy(document->range()));
        // Looked at while the documents are still open, hidden files included, so a lock file or a
        // temporary copy beside the prototype would be found. The same check after the block finds
        // anything left on closing.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList { "proto.odt" });
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList { "proto.odt" });
}

void TextDocumentTest::reopeningReadsChangedFile()
{
    OdfFixture fixture;
    fixture.body = p("uno");
    const QString path = write(fixture);
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), QStringList { "uno" });
    // Opening an unchanged file a second time gives the same text, whether or not something was
    // kept from the first time.
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), QStringList { "uno" });
    // Same size, other text.
    fixture.body = p("due");
    write(fixture);
    // "uno" and "due" are equally long, so the size of the file says nothing about the change.
    // Reading must not rely on that alone to decide that it already knows the file.
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), QStringList { "due" });
}

void TextDocumentTest::savedPackageIsComplete()
{
    OdfFixture fixture;
    fixture.body = p("lettera<draw:frame draw:name=\"Logo\" text:anchor-type=\"as-char\"><draw:image "
                     "xlink:href=\"Pictures/logo.png\"/></draw:frame>");
    fixture.files.insert("Pictures/logo.png", "png");
    auto output = merge(write(fixture), 2);
    const QString path = m_dir->filePath("out.odt");
    // Saved twice: the second time the target exists and has to be replaced as a whole.
    output->save(path);
    output->save(path); // over an existing file

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A local ZIP header takes 30 bytes and the name "mimetype" 8 more, which makes 38; the type
    // itself is 39 characters long.
    const QByteArray head = file.read(38 + 39);
    // The first entry is "mimetype", stored, with no extra field.
    QVERIFY(head.startsWith("PK\x03\x04"));
    // Bytes 8 and 9 give the packing method, where 0 means stored, and bytes 28 and 29 the length
    // of the extra field. With both at zero the type stands at byte 38, where programs look for it
    // without unpacking anything.
    QCOMPARE(head.at(8), '\0');
    QCOMPARE(head.at(9), '\0');
    QCOMPARE(head.at(28), '\0');
    QCOMPARE(head.at(29), '\0');
    // From byte 30 on the name and the type follow each other directly, with nothing in between.
    QCOMPARE(head.mid(30), QByteArray("mimetypeapplication/vnd.oasis.opendocument.text"));

    const QStringList names = OdfFixture::entryNames(path);
    const QByteArray manifest = OdfFixture::content(path, "META-INF/manifest.xml");
    for (const QString &name : names) {
        // These two entries are not listed in the manifest; all the others must be.
        if (name == "mimetype" || name == "META-INF/manifest.xml")
            continue;
        QVERIFY2(manifest.contains(("manifest:full-path=\"" + name + "\"").toUtf8()), qPrintable(name));
    }
    for (const char *entry : { "content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml" }) {
        pugi::xml_document xml;
        const QByteArray bytes = OdfFixture::content(path, entry);
        // Each of the XML parts must be readable by itself, which a search for single words
        // wouldn't show.
        QVERIFY2(xml.load_buffer(bytes.constData(), bytes.size()), entry);
    }
    // No temporary file may remain in the folder after two saves.
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList { "out.odt", "proto.odt" }));
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), (QStringList { "lettera", "lettera" }));
}

void TextDocumentTest::saveReportsFailure()
{
    auto document = TextDocument::createEmpty();
    // The folder "manca" doesn't exist, so the file can't be created.
    const QString path = m_dir->filePath("manca/out.odt");
    try {
        document->save(path);
        QFAIL("no error");
    } catch (const DocumentError &error) {
        QVERIFY2(error.description().startsWith("Impossibile salvare il documento"),
            qPrintable(error.description()));
        QVERIFY(error.description().contains(QDir::toNativeSeparators(path)));
    }
    // Nothing has been left behind, and the missing folder has not been created either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TextDocumentTest::refusesHostilePackages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("100,000 nested spans") << "spans"
                                          << "troppo complesso";
    QTest::newRow("100,000 nested sections") << "sections"
                                             << "troppo complesso";
    QTest::newRow("100,000 nested lists") << "lists"
                                          << "troppo complesso";
    QTest::newRow("styles nested too deep") << "styles"
                                            << "troppo complesso";
    // The size meant is the one declared in the package. The test sets that number and doesn't
    // write 400 MiB.
    QTest::newRow("content.xml of 400 MiB") << "bomb"
                                            << "troppo grande";
    // Here it is the sum of the parts that counts, 150 MiB declared for each of two.
    QTest::newRow("XML parts of 300 MiB in all") << "parts"
                                                 << "troppo grande";
    QTest::newRow("more packed than declared") << "lying"
                                               << "è danneggiato: impossibile leggere \"content.xml\"";
}

void TextDocumentTest::refusesHostilePackages()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    // Deep enough that code calling itself once per level would be likely to run out of stack. The
    // error must be a DocumentError like any other.
    constexpr int Depth = 100000;
    const QString path = m_dir->filePath("prototipo.odt");
    OdfFixture fixture;
    fixture.body = p(Marker);
    if (kind == "spans")
        fixture.body
            = p(QString("<text:span>").repeated(Depth) + Marker + QString("</text:span>").repeated(Depth));
    else if (kind == "sections")
        fixture.body = QString("<text:section text:name=\"S\">").repeated(Depth) + p(Marker)
            + QString("</text:section>").repeated(Depth);
    else if (kind == "lists")
        fixture.body = QString("<text:list><text:list-item>").repeated(Depth) + p(Marker)
            + QString("</text:list-item></text:list>").repeated(Depth);
    else if (kind == "styles")
        fixture.styles = "<style:style style:name=\"S\" style:family=\"paragraph\">"
            + QString("<style:text-properties>").repeated(Depth)
            + QString("</style:text-properties>").repeated(Depth) + "</style:style>";
    // The package is written in the ordinary way first; the declared sizes are then changed in the
    // finished file.
    fixture.write(path);
    if (kind == "bomb") {
        // Shifting by 20 multiplies by 1,048,576, so 400 becomes 419,430,400 bytes.
        OdfFixture::setDeclaredSize(path, "content.xml", quint32(400) << 20);
    } else if (kind == "parts") {
        for (const char *entry : { "content.xml", "styles.xml" })
            OdfFixture::setDeclaredSize(path, entry, quint32(150) << 20);
    } else if (kind == "lying") {
        // The text really has 100,000 characters and the package declares 1,000 for the whole
        // part. What is unpacked has to be held against the declared size.
        fixture.body = p(QString(100000, u'a'));
        fixture.write(path);
        OdfFixture::setDeclaredSize(path, "content.xml", 1000);
    }

    try {
        // The whole way from opening to saving is inside the try block, because the kinds need not
        // be noticed at the same step. Damage in the styles, for instance, can come up later than
        // damage in the text.
        auto source = TextDocument::open(path);
        auto output = TextDocument::createEmpty();
        output->paste(output->range(), source->copy(source->range()));
        output->replaceNext(output->range(), {}, Marker, QStringLiteral("x"));
        output->save(m_dir->filePath("uscita.odt"));
        QFAIL("no error");
    } catch (const DocumentError &error) {
        QVERIFY2(error.description().contains(expected), qPrintable(error.description()));
        // The path of the prototype must be in the message even when the error comes up in a step
        // on the output.
        QVERIFY2(
            error.description().contains(QDir::toNativeSeparators(path)), qPrintable(error.description()));
    }
}

void TextDocumentTest::dropsEntriesOutsideThePackage()
{
    OdfFixture fixture;
    fixture.body = p("lettera<draw:frame draw:name=\"Logo\" text:anchor-type=\"as-char\"><draw:image "
                     "xlink:href=\"Pictures/logo.png\"/></draw:frame>");
    // Four ways of leaving the package: a step up at the start, an absolute path, steps up after a
    // folder, and a step up written with a backslash.
    const QStringList outside { "../fuori.png", "/assoluto.png", "Pictures/../../su.png",
        "..\\indietro.png" };
    for (const QString &name : outside)
        fixture.files.insert(name, "png");
    fixture.files.insert("Pictures/logo.png", "png");
    // Two dots within a name are not a step up. This entry must be kept, so a plain search for
    // ".." would refuse too much.
    fixture.files.insert("Pictures/a..b.png", "png");
    auto output = merge(write(fixture), 2);
    const QString path = m_dir->filePath("out.odt");
    output->save(path);

    const QStringList names = OdfFixture::entryNames(path);
    const QByteArray manifest = OdfFixture::content(path, "META-INF/manifest.xml");
    for (const QString &name : outside) {
        QVERIFY2(!names.contains(name), qPrintable(name));
        // The manifest must not name the dropped entries either, or it would list files that the
        // package doesn't hold.
        QVERIFY2(!manifest.contains(name.toUtf8()), qPrintable(name));
    }
    QVERIFY(names.contains("Pictures/logo.png"));
    // Nothing in the text shows this picture and it is kept all the same, unlike objects that
    // nothing shows.
    QVERIFY(names.contains("Pictures/a..b.png"));
}

void TextDocumentTest::picturesStayPacked()
{
    // A picture that packs to almost nothing: every copy must share it, and
    // the output must hold it as packed as the prototype did.
    const QByteArray picture(32 << 20, '\0');
    OdfFixture fixture;
    fixture.body = p("lettera<draw:frame draw:name=\"Foto\" text:anchor-type=\"as-char\"><draw:image "
                     "xlink:href=\"Pictures/foto.png\"/></draw:frame>");
    fixture.files.insert("Pictures/foto.png", picture);
    // 32 MiB of equal bytes pack to a small fraction, so the prototype is small and its size is a
    // sharp measure for the output.
    const QString prototype = write(fixture);
    auto output = merge(prototype, 3);
    const QString path = m_dir->filePath("out.odt");
    output->save(path);

    // Less than twice the prototype for three copies. Storing the picture three times, or once
    // without packing, would go far beyond that.
    QVERIFY2(QFileInfo(path).size() < 2 * QFileInfo(prototype).size(),
        qPrintable(QString::number(QFileInfo(path).size())));
    QCOMPARE(OdfFixture::entryNames(path).filter("Pictures/"), QStringList { "Pictures/foto.png" });
    // Unpacked again, the picture has all its 32 MiB unchanged.
    QVERIFY(OdfFixture::content(path, "Pictures/foto.png") == picture);
    QCOMPARE(TextDocument::open(path)->paragraphTexts(), (QStringList { "lettera", "lettera", "lettera" }));
}

void TextDocumentTest::manyMarkersInOneParagraphAsOneByOne_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("value");

    const QString m = Marker;
    // The rows with an empty value are the delicate ones: with the markers gone, blanks that were
    // apart come together or move to the edge of the paragraph, and each has to be written so that
    // it still shows.
    QTest::newRow("adjacent at the start, emptied") << p(m + m + " a") << "";
    QTest::newRow("between blanks, emptied") << p("a " + m + " " + m + " b " + m) << "";
    QTest::newRow("after blanks written as text:s, emptied")
        << p("a<text:s text:c=\"3\"/>" + m + "  " + m + "<text:s/>" + m + "\n " + m) << "";
    QTest::newRow("in and across spans") << p("<text:span text:style-name=\"T1\">" + m
        + "</text:span>-//Ragione<text:span>Sociale\\\\</text:span>" + m + "<text:span>" + m + " </text:span>"
        + m) << "Rossi";
    // The value begins and ends with blanks and meets tabs, line breaks and other blanks around
    // it, so the writing of a blank depends on both the value and its surroundings.
    QTest::newRow("tabs, line breaks and blanks in the value")
        << p(m + "<text:tab/>" + m + "<text:line-break/>" + m + " x " + m) << "  a\tb\r\nc  ";
    QTest::newRow("next to notes and fields") << p(m + "<text:note text:id=\"n1\"><text:note-body><text:p>"
        + m + "</text:p></text:note-body></text:note>" + m + "<text:page-number>1</text:page-number> " + m)
                                              << "";
    QString many;
    // The markers go round in three forms: followed by a blank, in a span with two blanks after
    // it, and bare. Neighbours therefore differ all along the paragraph.
    for (int i = 0; i < 300; ++i)
        many += (i % 3 == 0 ? m + " " : i % 3 == 1 ? "<text:span>" + m + "</text:span>  " : m);
    QTest::newRow("300 markers, emptied") << p(many) << "";
    // The value has an accent and characters that need escaping, which must be escaped once and
    // not again when later markers in the paragraph are replaced.
    QTest::newRow("300 markers, filled") << p(many) << "Città & <Figli>";
}

void TextDocumentTest::manyMarkersInOneParagraphAsOneByOne()
{
    // Replacements gathered in one paragraph must leave what replacing them
    // one at a time leaves: asking for the text after each one makes each
    // one on its own.
    QFETCH(QString, body);
    QFETCH(QString, value);
    OdfFixture fixture;
    // A second paragraph is added so that the replacing has to finish one paragraph and go on to
    // the next.
    fixture.body = body + p(Marker);
    const QString prototype = write(fixture);
    // The value of oneByOne is the index: 0 for replacements gathered together, 1 for those made
    // singly.
    QByteArray results[2];
    QStringList texts[2];
    for (const bool oneByOne : { false, true }) {
        auto document = TextDocument::open(prototype);
        TextPosition from = document->range().start();
        int count = 0;
        // Written out here and not left to replaceAll(), because the text must be asked for
        // between two replacements in one of the two runs.
        while (const auto inserted = document->replaceNext(document->range(), from, Marker, value)) {
            from = inserted->end();
            ++count;
            if (oneByOne)
                document->paragraphTexts();
        }
        // With a single replacement the two ways would be the same and the comparison would prove
        // nothing.
        QVERIFY(count > 1);
        texts[oneByOne] = document->paragraphTexts();
        results[oneByOne] = saved(*document, "content.xml");
    }
    QCOMPARE(texts[0], texts[1]);
    // The saved bytes are compared as well as the texts, since spans and blanks could be written
    // differently and still read the same.
    QCOMPARE(results[0], results[1]);
    // Rules out that both runs agree because neither replaced everything: no piece of a marker may
    // be left in the text.
    QVERIFY(!texts[0].join('\n').contains("Sociale"));
}

// Runs the tests with a QCoreApplication, without a screen; nothing in this layer needs a window.
QTEST_GUILESS_MAIN(TextDocumentTest)
#include "tst_textdocument.moc"
