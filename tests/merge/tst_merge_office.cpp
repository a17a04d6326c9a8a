/*
 * Merges prototypes for clients of an archive, has the real LibreOffice lay the letters out, and
 * compares the text of the resulting PDF pages. Some tests call the merge classes in this process
 * and share one office, started in initTestCase and ended in cleanupTestCase. Others run the
 * plicora-merge command as a process of its own and check its exit code, its messages and the
 * files it leaves, also when it is interrupted, killed, short of disk space or faced with frozen
 * offices. Files go below one temporary folder, so rows that must not meet use names of their own.
 * The process checks read /proc and use Unix signals, file locks and mount namespaces.
 */
#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "merge/core/DateText.h"
#include "merge/core/LetterFileName.h"
#include "merge/core/MergedDocument.h"
#include "merge/core/PrototypeCheck.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "tests/merge/FakeRunObserver.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/word/DocxFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// End to end with the real LibreOffice: the example prototypes on the demo
// archive, the output printed to PDF and read back page by page.
class TestMergeOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lettersFromPrototype_data();
    void lettersFromPrototype();
    void batchToPdf();
    void blocksInWordPrototype_data();
    void blocksInWordPrototype();
    void wordShapedLetters_data();
    void wordShapedLetters();
    void pageCountAndReferencesFollowLayout_data();
    void pageCountAndReferencesFollowLayout();
    void pictureBesideWordPrototypeInEveryLetter();
    void officesSideBySide();
    void interruptedBatchLeavesNoOffice_data();
    void interruptedBatchLeavesNoOffice();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void splitAtLetterStarts_data();
    void splitAtLetterStarts();
    void officeFaults_data();
    void officeFaults();

private:
    QStringList pdfPages(const QString &pdfPath);

    // Deleted with everything in it when the test object goes. Tests share it, so a file name used
    // twice is overwritten or reused.
    QTemporaryDir m_dir;
    // One office for the tests that convert in this process. It is null until initTestCase has
    // found pdftotext, and tests that start further offices must give them other profiles.
    std::unique_ptr<LibreOffice> m_office;
    // Has to stay above m_letter, whose initialiser reads it: members are initialised in the order
    // of their declaration.
    const QString m_examples = QStringLiteral(PLICORA_PROGRAM_DIR "/examples");
    const QString m_letter = m_examples + QStringLiteral("/Promemoria manutenzione.odt");
    const QString m_demoArchive = QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb");
};

namespace {

const QString letterhead = QStringLiteral("Via dell'Artigianato 12");

// One half is enough to count as a marker, so a marker replaced in part is found too. Any other
// double slash on a page, such as the one in a web address, would count as well.
bool hasMarkerLeft(const QString &text)
{
    return text.contains(QStringLiteral("//")) || text.contains(QStringLiteral("\\\\"));
}

} // namespace

// A skip here skips the whole class, since hardly any test could read its output back. The files
// are checked before the office is started, so a wrong program folder fails early and by name.
void TestMergeOffice::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the output back");
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(m_letter));
    QVERIFY(QFile::exists(m_demoArchive));
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

// Runs after a skip as well; the pointer is then still null and reset does nothing.
void TestMergeOffice::cleanupTestCase()
{
    m_office.reset();
}

// Returns the text of each page with runs of blanks and line breaks reduced to one blank. A failed
// or slow pdftotext gives an empty list, which callers notice as a wrong number of pages.
QStringList TestMergeOffice::pdfPages(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // of them empty. One piece at most is dropped: a blank last page still counts as a page.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // Lines wrap anywhere: compare with single blanks.
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

void TestMergeOffice::lettersFromPrototype_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("odt") << "odt";
    QTest::newRow("docx") << "docx";
    QTest::newRow("doc") << "doc";
}

// Takes the same letter through each format, merges it for clients 2, 9 and 5 and expects one page
// for each, in that order. The odt row uses the example as it is; the others convert it first.
void TestMergeOffice::lettersFromPrototype()
{
    QFETCH(QString, format);

    QString prototype = m_letter;
    if (format == QLatin1String("docx")) {
        prototype = m_dir.filePath(QStringLiteral("lettera.docx"));
        m_office->convert(m_letter, prototype);
    } else if (format == QLatin1String("doc")) {
        // The office interface writes no .doc: the office's own converter does.
        const QString copy = m_dir.filePath(QStringLiteral("lettera.odt"));
        // The converter names its result after its input, so the copy called lettera.odt becomes
        // lettera.doc in the temporary folder.
        QVERIFY(QFile::copy(m_letter, copy));
        QProcess soffice;
        // The profile of its own matters: a second soffice on a profile already in use hands its
        // work to the running office instead of doing it itself.
        soffice.start(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profilo")),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                QStringLiteral("--outdir"), m_dir.path(), copy });
        QVERIFY(soffice.waitForFinished(120000));
        prototype = m_dir.filePath(QStringLiteral("lettera.doc"));
        // The file itself is what counts here, as the converter's exit code is not looked at.
        QVERIFY(QFile::exists(prototype));
    }

    // One row dated 1900, one row numbered 3, no equipment at all.
    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("5") });
    FakeRunObserver view;
    const std::unique_ptr<TextDocument> output = MergedDocument::build(
        Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    const QString odt = m_dir.filePath(QStringLiteral("lettere-%1.odt").arg(format));
    const QString pdf = m_dir.filePath(QStringLiteral("lettere-%1.pdf").arg(format));
    output->save(odt);
    m_office->convert(odt, pdf);
    // None of the three clients may have led to a question about which equipment to use.
    QCOMPARE(view.chooserCalls, 0);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    // In the order of the clients above: 2, 9, 5. The date is worded by letterDateText in this
    // same process, so the test does not depend on the machine's locale.
    const QStringList expected[] = {
        { QStringLiteral("Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
            QStringLiteral("73100 Lecce (LE)"), QStringLiteral("Piaggio Ape 50"),
            QStringLiteral("è il momento di fissare la prossima manutenzione."),
            QStringLiteral("ordini@caffesubito.example") },
        { QStringLiteral("Elettrauto Greco Antonio"), QStringLiteral("Opel Corsa 1.4"),
            QStringLiteral("codice W0L0XCF0814000001"), QStringLiteral("Tagliando fatto dal cliente."),
            QStringLiteral("prevista per il giorno ")
                + letterDateText(QDateTime(QDate(2026, 9, 1), QTime(0, 0))) },
        { QStringLiteral("idraulica Ferri di Ferri Marco"),
            QStringLiteral("Codice cliente: C0005 (archivio n. 5)"),
            QStringLiteral("Le ricordiamo che può fissare con noi la manutenzione periodica") },
    };
    for (int i = 0; i < 3; ++i) {
        const QString &page = pages.at(i);
        QVERIFY2(page.contains(letterhead), qPrintable(page));
        QVERIFY2(!hasMarkerLeft(page), qPrintable(page));
        for (const QString &text : expected[i])
            QVERIFY2(page.contains(text), qPrintable(QStringLiteral("%1 / %2").arg(text, page)));
    }
}

void TestMergeOffice::blocksInWordPrototype_data()
{
    // A row gives the paragraphs of the prototype and the complete text expected on each of two
    // pages, blocks settled.
    QTest::addColumn<QString>("body"); // WordprocessingML paragraphs
    QTest::addColumn<QString>("everything"); // the page of client 1 (fax, equipment)
    QTest::addColumn<QString>("nothing"); // the page of client 4 (neither)

    // Word splits what it types into runs of its own: markers included.
    const auto paragraph = [](const QStringList &runs) {
        // Each string becomes a run of its own, so a marker cut into two strings reaches the merge
        // as two pieces of text inside one paragraph.
        QString content;
        for (const QString &run : runs)
            content += DocxFixture::run(run);
        return DocxFixture::paragraph(content);
    };
    // Client 1 has a model and a fax: the outer block and the fax block inside it stay, and the SE
    // NON block goes. Client 4 has neither: the outer block goes together with the inner one, and
    // "Senza fax." stays. Paragraphs emptied this way do not show in the comparison, because the
    // page text has its blanks reduced.
    QTest::newRow("nested, across paragraphs")
        << paragraph({ QStringLiteral("Gentile cliente,") })
            + paragraph({ QStringLiteral("//SE Attrezzatura_"), QStringLiteral("Modello\\\\") })
            + paragraph({ QStringLiteral("Attrezzatura //Attrezzatura_Modello\\\\"),
                QStringLiteral("//SE tele2\\\\ (fax //tele2\\\\)//FINE\\\\") })
            + paragraph({ QStringLiteral("//FINE\\\\") })
            + paragraph({ QStringLiteral("//SE NON tele2\\\\"), QStringLiteral("Senza fax.//FINE\\\\") })
            + paragraph({ QStringLiteral("Saluti") })
        << QStringLiteral("Gentile cliente, Attrezzatura Caldaia Alfa (fax 051 222222) Saluti")
        << QStringLiteral("Gentile cliente, Senza fax. Saluti");
}

// A prototype written by Word, read through the office, its blocks settled
// for each letter, the letters laid out by the office.
void TestMergeOffice::blocksInWordPrototype()
{
    QFETCH(QString, body);
    QFETCH(QString, everything);
    QFETCH(QString, nothing);

    const QString archive = m_dir.filePath(QStringLiteral("blocchi.sqlite"));
    // Created by the first row and reused by later ones. The prototype and the output files, in
    // contrast, are written anew for each row.
    if (!QFileInfo::exists(archive))
        QVERIFY(MergeArchive::create(archive));
    const QString prototype = m_dir.filePath(QStringLiteral("blocchi.docx"));
    DocxFixture word;
    word.body = body;
    word.write(prototype);

    const Fragment fragment = MergedDocument::loadPrototype(*m_office, prototype);
    // The check for suspect markers has to accept nested blocks, blocks that span paragraphs, and
    // markers split between runs.
    QVERIFY(PrototypeCheck::ofPrototype(fragment).isEmpty());
    QList<Recipient> clients = MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::noRows });
    FakeRunObserver view;
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(archive), fragment, clients, view);
    const QString odt = m_dir.filePath(QStringLiteral("blocchi.odt"));
    const QString pdf = m_dir.filePath(QStringLiteral("blocchi.pdf"));
    output->save(odt);
    m_office->convert(odt, pdf);
    // Compares whole pages, not parts of them: a leftover marker, a stray word or an additional
    // page fails the test.
    QCOMPARE(pdfPages(pdf), QStringList({ everything, nothing }));
}

// Runs the command as a user would, for two clients who need a choice of equipment. Client 1 gets
// it through --equipment; client 3 does not, which has to give a warning and a letter with those
// fields empty, not a failure.
void TestMergeOffice::batchToPdf()
{
    const QString pdf = m_dir.filePath(QStringLiteral("fax.pdf"));
    QProcess batch;
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
            m_examples + QStringLiteral("/Fax di esempio.odt"), QStringLiteral("--client"),
            QStringLiteral("1"), QStringLiteral("--client"), QStringLiteral("3"),
            QStringLiteral("--equipment"), QStringLiteral("1=2"), QStringLiteral("--out"), pdf });
    QVERIFY(batch.waitForFinished(300000));
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    QCOMPARE(batch.exitCode(), 0);
    // Client 3 owns three pieces of equipment and none was chosen.
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    QVERIFY2(errors.contains(QStringLiteral("il cliente 3 (L'Officina di Nardò) ha più attrezzature")),
        qPrintable(errors));
    // A leftover .part file beside the output would mean that the finished PDF was not put in
    // place as the last step.
    QVERIFY(!QFile::exists(pdf + QStringLiteral(".part")));

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY2(pages.at(0).contains(QStringLiteral("A: Rossi & Figli S.n.c. (codice C0001, archivio n. 1)")),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(0).contains(QStringLiteral("Volkswagen Golf 1.6 TDI")), qPrintable(pages.at(0)));
    // This piece's date has a time of day, so the time has to appear as well. The expected text is
    // made under this process's locale, and the command inherits the same environment.
    QVERIFY2(pages.at(0).contains(letterDateText(QDateTime(QDate(2026, 11, 20), QTime(15, 30)))),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(1).contains(QStringLiteral("L'Officina di Nardò")), qPrintable(pages.at(1)));
    // The equipment's name is missing between "su" and "Con": the marker was replaced by nothing,
    // and the next paragraph follows after a single blank.
    QVERIFY2(pages.at(1).contains(QStringLiteral("intervento di manutenzione su Con la presente")),
        qPrintable(pages.at(1)));
    for (const QString &page : pages)
        QVERIFY2(!hasMarkerLeft(page), qPrintable(page));
}

void TestMergeOffice::wordShapedLetters_data()
{
    QTest::addColumn<bool>("twoPages");
    QTest::addColumn<bool>("duplex");
    // Where each letter starts in the PDF, and how many pages it has.
    QTest::addColumn<QList<int>>("letterStarts");
    QTest::addColumn<int>("pageCount");
    // Page numbers count from 0 here: three letters of two pages start at 0, 2 and 4 and make 6
    // pages.
    QTest::newRow("two-page letters") << true << false << QList<int> { 0, 2, 4 } << 6;
    QTest::newRow("one-page letters") << false << false << QList<int> { 0, 1, 2 } << 3;
    // A blank page after each letter but the last.
    QTest::newRow("one-page letters, two-sided") << false << true << QList<int> { 0, 2, 4 } << 5;
}

// A prototype written in Word, with its markers in every shape Word leaves
// them, merged for three clients and read back page by page.
void TestMergeOffice::wordShapedLetters()
{
    QFETCH(bool, twoPages);
    QFETCH(bool, duplex);
    QFETCH(QList<int>, letterStarts);
    QFETCH(int, pageCount);
    // A folder for each row, named after it with blanks turned into hyphens, as in
    // "two-page-letters". Prototype and output have the same names in every row and would
    // otherwise overwrite each other.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    const QString prototype = folder + QStringLiteral("/lettera.docx");
    DocxFixture::wordShapedLetter(twoPages).write(prototype);

    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("9") });
    FakeRunObserver view;
    const std::unique_ptr<TextDocument> output = MergedDocument::build(Archive(m_demoArchive),
        MergedDocument::loadPrototype(*m_office, prototype), clients, view,
        duplex ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage);
    const QString odt = folder + QStringLiteral("/lettere.odt");
    const QString pdf = folder + QStringLiteral("/lettere.pdf");
    output->save(odt);
    m_office->convert(odt, pdf);
    QCOMPARE(view.chooserCalls, 0);

    // The controls stay around the values; merge fields became plain text;
    // the link still reaches the file beside the prototype.
    const QByteArray content = OdfFixture::content(odt, QStringLiteral("content.xml"));
    // One control for each of the three letters: merging must neither drop it with the marker
    // inside nor repeat it.
    QCOMPARE(content.count("<loext:content-control>"), 3);
    QVERIFY(content.count("<text:text-input") >= 3);
    QCOMPARE(content.count("text:database-display"), 0);
    // The closing quotation mark is part of the searched text, so an address that merely starts
    // this way is not counted. The folder's name is encoded as in a URL before comparing.
    const QByteArray link = "xlink:href=\""
        + QUrl::fromLocalFile(folder + QStringLiteral("/allegato.pdf")).toString(QUrl::FullyEncoded).toUtf8()
        + '"';
    QVERIFY2(content.count(link) == 3, content.constData());

    const QStringList pages = pdfPages(pdf);
    // Counts the letter's own pages. The blank ones that two-sided printing adds belong to no
    // letter and do not enter its page count.
    const int pagesPerLetter = twoPages ? 2 : 1;
    QCOMPARE(pages.size(), pageCount);
    // In the order of the clients: 2, 3, 9. The first text of each list has to be the one with
    // "Spett.le", since the second page is checked against its name.
    const QStringList firstPages[] = {
        { QStringLiteral("Spett.le Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
            QStringLiteral("73100 Lecce"), QStringLiteral("(LE)"), QStringLiteral("Codice cliente: C0002"),
            QStringLiteral("Scheda n. 2"), QStringLiteral("P. IVA 03987120751"),
            QStringLiteral("Posta: ordini@caffesubito.example"), QStringLiteral("Tel. 0832 303012"),
            QStringLiteral("C.F. CFFSBT03L01E506Q"), QStringLiteral("Cell. 339 7781204"),
            QStringLiteral("Note: Bar e torrefazione") },
        { QStringLiteral("Spett.le L'Officina di Nardò"), QStringLiteral("73048 Nardò"),
            QStringLiteral("Fax 0833 571121"), QStringLiteral("Codice cliente: C0003") },
        { QStringLiteral("Spett.le Elettrauto Greco Antonio"), QStringLiteral("Scheda n. 9"),
            QStringLiteral("Posta: greco.elettrauto@posta.example") },
    };
    for (int letter = 0; letter < 3; ++letter) {
        const QString &first = pages.at(letterStarts.at(letter));
        for (const QString &text : firstPages[letter])
            QVERIFY2(first.contains(text), qPrintable(QStringLiteral("%1 / %2").arg(text, first)));
        // Each letter numbers its own notes and pages.
        QVERIFY2(first.contains(QStringLiteral("Con una nota1")), qPrintable(first));
        // The number stands before the note's text at the foot of the page. It is 1 in each
        // letter; numbering that ran on would give 2 and 3 in the later ones.
        QVERIFY2(first.contains(QStringLiteral("1 Nota a piè di pagina.")), qPrintable(first));
        // For the second of two-page letters the pages are 2 and 3 of the PDF, yet their footers
        // must read "Pagina 1 di 2" and "Pagina 2 di 2".
        for (int page = 0; page < pagesPerLetter; ++page) {
            const QString &text = pages.at(letterStarts.at(letter) + page);
            QVERIFY2(!hasMarkerLeft(text), qPrintable(text));
            const QString footer = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pagesPerLetter);
            QVERIFY2(text.contains(footer), qPrintable(QStringLiteral("%1 / %2").arg(footer, text)));
        }
        // The first nine characters, "Spett.le " with its blank, are cut off, which leaves the
        // client's name as the second page repeats it.
        if (twoPages)
            QVERIFY(pages.at(letterStarts.at(letter) + 1)
                        .contains(QStringLiteral("Seconda pagina per ") + firstPages[letter].first().mid(9)));
    }
    // Blank pages only where a letter must start on a front page.
    for (int page = 0; page < pages.size(); ++page) {
        // With two-sided letters starting at 0, 2 and 4, one page each, pages 1 and 3 lie in no
        // letter and have to be empty.
        const bool inLetter = std::any_of(letterStarts.begin(), letterStarts.end(),
            [&](int start) { return page >= start && page < start + pagesPerLetter; });
        // Works both ways: a blank page inside a letter fails just as text on a filler page does.
        QCOMPARE(pages.at(page).isEmpty(), !inLetter);
    }
}

void TestMergeOffice::pageCountAndReferencesFollowLayout_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("pdf") << "pdf";
    // Read back by the office: Word's page numbers and the letters' counts.
    QTest::newRow("docx") << "docx";
}

// A client's 20 KB note makes a one-page letter run over several pages: its
// page count is the office's, not the prototype's.
void TestMergeOffice::pageCountAndReferencesFollowLayout()
{
    QFETCH(QString, format);
    const QString prototype = m_dir.filePath(QStringLiteral("lunga.docx"));
    // A reference to the letter's last paragraph: on the prototype's one
    // page, and on a later page of a letter whose note runs on.
    DocxFixture letter = DocxFixture::wordShapedLetter(false);
    // The reference stands at the top and its bookmark at the very end, so the number shown is the
    // length of the letter. The field is written with an old result of 1, which is wrong for the
    // long letter unless the office works it out anew.
    letter.body = DocxFixture::paragraph(DocxFixture::run(QStringLiteral("Vedi pagina "))
                      + DocxFixture::complexField(QStringLiteral("PAGEREF Congedo \\h"), QStringLiteral("1"))
                      + DocxFixture::run(QStringLiteral(".")))
        + letter.body
        + DocxFixture::paragraph(QStringLiteral(R"(<w:bookmarkStart w:id="90" w:name="Congedo"/>)")
            + DocxFixture::run(QStringLiteral("Congedo")) + QStringLiteral(R"(<w:bookmarkEnd w:id="90"/>)"));
    letter.write(prototype);
    FakeRunObserver view;
    // The client with the long note stands in the middle, so the short letter after it shows
    // whether counting starts afresh.
    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("44"), QStringLiteral("9") });
    const std::unique_ptr<TextDocument> output = MergedDocument::build(
        Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    // Has to come before save, which writes the document as it then is. The PDF row goes without
    // it, as its letters never pass through a Word file.
    if (format != QLatin1String("pdf"))
        output->keepLetterHeadersForWord();
    const QString odt = m_dir.filePath(QStringLiteral("lunga-%1.odt").arg(format));
    const QString pdf = m_dir.filePath(QStringLiteral("lunga-%1.pdf").arg(format));
    output->save(odt);
    if (format == QLatin1String("pdf")) {
        m_office->convert(odt, pdf);
    } else {
        // Two conversions: first to the Word file, then from that file to PDF. What is read back
        // is therefore what the Word file holds, not what the merged document held.
        const QString word = m_dir.filePath(QStringLiteral("lunga.") + format);
        m_office->convert(odt, word);
        m_office->convert(word, pdf);
    }

    QStringList pages = pdfPages(pdf);
    // The office lays a Word file's letters out as Word does not: each starts
    // a section numbered from 1, and a page numbered 1 on the left gets a
    // blank page before it. Word prints no such page.
    if (format != QLatin1String("pdf"))
        pages.removeAll(QString());
    // A letter's first page is known by its salutation. With starts at 0, 1 and 6, the middle
    // letter has 6 - 1 = 5 pages.
    QList<int> starts;
    for (int page = 0; page < pages.size(); ++page) {
        if (pages.at(page).contains(QStringLiteral("Spett.le ")))
            starts.append(page);
    }
    QCOMPARE(starts.size(), 3);
    QCOMPARE(starts.at(0), 0);
    // The last letter is a single page, so it starts on the last page of all.
    QCOMPARE(starts.at(2), int(pages.size()) - 1);
    const int longLetter = starts.at(2) - starts.at(1);
    // Without a letter that really runs on, the footers and references below would hold even if
    // the counts were those of the prototype.
    QVERIFY2(longLetter > 1, qPrintable(pages.join(QLatin1Char('|'))));
    for (int page = 0; page < longLetter; ++page) {
        const QString footer = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(longLetter);
        const QString &text = pages.at(starts.at(1) + page);
        QVERIFY2(text.contains(footer), qPrintable(QStringLiteral("%1 / %2").arg(footer, text)));
    }
    QVERIFY(pages.first().contains(QStringLiteral("Pagina 1 di 1")));
    QVERIFY(pages.last().contains(QStringLiteral("Pagina 1 di 1")));
    for (int i = 0; i < starts.size(); ++i) {
        // A letter ends where the next one starts, the last one at the end of the file. With
        // starts at 0, 1 and 6 in seven pages the lengths are 1, 5 and 1. The middle letter then
        // has its closing word on page 1 + 5 - 1 = 5 of the list, and its first page says "Vedi
        // pagina 5."
        const int length = (i + 1 < starts.size() ? starts.at(i + 1) : int(pages.size())) - starts.at(i);
        QVERIFY2(pages.at(starts.at(i) + length - 1).contains(QStringLiteral("Congedo")),
            qPrintable(pages.join(QLatin1Char('|'))));
        const QString reference = QStringLiteral("Vedi pagina %1.").arg(length);
        QVERIFY2(pages.at(starts.at(i)).contains(reference),
            qPrintable(QStringLiteral("%1 / %2").arg(reference, pages.at(starts.at(i)))));
    }
}

// The office converts a Word prototype into its cache: the picture it links
// is still found beside the original.
void TestMergeOffice::pictureBesideWordPrototypeInEveryLetter()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("figura")));
    // A subfolder of its own, so that the picture lies beside the prototype and nowhere near the
    // office's converted copy.
    const QString folder = m_dir.filePath(QStringLiteral("figura"));
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    QFile picture(folder + QStringLiteral("/logo.png"));
    // A short write counts as a failure, because the same bytes are compared with those in the
    // output further down.
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(png) == png.size());
    // Closing flushes the picture to disk before the office gets to read it.
    picture.close();
    DocxFixture letter;
    // The link is a bare file name, so it has to be resolved against the prototype's folder. The
    // identifier must be the same here and in the paragraph that uses it.
    letter.linkedPictures.insert(QStringLiteral("rIdLogo"), QStringLiteral("logo.png"));
    letter.body = DocxFixture::paragraph(DocxFixture::run(QStringLiteral("//RagioneSociale\\\\ "))
        + DocxFixture::linkedPicture(QStringLiteral("rIdLogo")));
    const QString prototype = folder + QStringLiteral("/logo.docx");
    letter.write(prototype);

    FakeRunObserver view;
    QList<Recipient> clients = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("9") });
    const std::unique_ptr<TextDocument> output = MergedDocument::build(
        Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    const QString odt = folder + QStringLiteral("/lettere.odt");
    output->save(odt);
    const QStringList pictures = OdfFixture::entryNames(odt).filter(QStringLiteral("Pictures/"));
    // The picture is stored once, with its bytes unchanged, and both letters refer to that one
    // entry.
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(OdfFixture::content(odt, pictures.first()), png);
    QCOMPARE(OdfFixture::content(odt, QStringLiteral("content.xml")).count(pictures.first().toUtf8()), 2);
}

// Two offices, each converting a share: one PDF joined in letter order with
// the metadata a single conversion gives, and one PDF per letter.
void TestMergeOffice::officesSideBySide()
{
    const Fragment prototype = MergedDocument::loadPrototype(*m_office, m_letter);
    FakeRunObserver view;
    const Archive archive(m_demoArchive);
    // Captures the archive, the prototype and the observer by reference. They are declared before
    // the writer that keeps calling this, and so are destroyed after it.
    const auto build = [&](QList<Recipient> &letters, TextDocument::Letters held) {
        return MergedDocument::build(
            archive, prototype, letters, view, TextDocument::LetterStart::AnyPage, held);
    };
    QList<Recipient> letters;
    // Names come from the archive, because they serve as the expected text of the pages and as
    // part of the file names further down.
    for (int id = 1; id <= 5; ++id) {
        const ClientId client = ClientId::fromNumber(id);
        letters.append({ client, GetItemCliente(archive, client).RagioneSociale });
    }
    const QString work = m_dir.filePath(QStringLiteral("lavoro"));
    QVERIFY(QDir().mkpath(work));
    const auto makeOffice = [](int number) -> std::unique_ptr<Office> {
        auto office = std::make_unique<LibreOffice>();
        // Two running offices cannot share one profile, so each one gets a number that differs
        // from the others and from the first.
        office->setProfileNumber(number + 1); // the test's own office keeps the first
        return office;
    };
    LetterWriter writer(build, makeOffice, 2, work);
    writer.setShareSize(1, 2);

    const QString joined = m_dir.filePath(QStringLiteral("tutte.pdf"));
    writer.writeOne(letters, joined);
    const QStringList pages = pdfPages(joined);
    // Page i has to carry the name of letter i. Shares joined in the order in which they happened
    // to finish would give the right number of pages but fail here.
    QCOMPARE(pages.size(), letters.size());
    for (qsizetype i = 0; i < letters.size(); ++i)
        QVERIFY2(pages.at(i).contains(letters.at(i).name.simplified()), qPrintable(pages.at(i)));

    // The document information is the one a single conversion writes.
    const QString single = m_dir.filePath(QStringLiteral("singola.pdf"));
    const QString odt = m_dir.filePath(QStringLiteral("singola.odt"));
    // A copy, since build takes a list it may change, and the original is still needed for the
    // file names and the checks that follow.
    QList<Recipient> all = letters;
    build(all, TextDocument::Letters::InMemory)->save(odt);
    m_office->convert(odt, single);
    const auto information = [](const QString &pdf) {
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), { pdf });
        pdfinfo.waitForFinished(60000);
        QStringList lines = QString::fromUtf8(pdfinfo.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Times, size and page count differ by nature.
        lines = lines.filter(QRegularExpression(
            QStringLiteral("^(Title|Subject|Keywords|Author|Creator|Producer|Tagged|PDF version):")));
        return lines;
    };
    // If pdfinfo is missing or fails, both lists are empty and would compare equal. This makes
    // that case fail.
    QVERIFY(!information(single).isEmpty());
    QCOMPARE(information(joined), information(single));

    const QString folder = m_dir.filePath(QStringLiteral("separate"));
    QVERIFY(QDir().mkpath(folder));
    FolderSink sink(folder, letters, QStringLiteral("pdf"));
    writer.writeEach(letters, QStringLiteral("pdf"), sink);
    QCOMPARE(sink.failures().size(), 0);
    QCOMPARE(sink.written(), letters.size());
    for (const Recipient &letter : letters) {
        // The name is made by LetterFileName just as the sink's files are expected to be named. A
        // file under any other name is read as no pages at all and fails the size check.
        const QStringList own
            = pdfPages(QDir(folder).filePath(LetterFileName::of(letter, QStringLiteral("pdf"))));
        QCOMPARE(own.size(), 1);
        QVERIFY2(own.first().contains(letter.name.simplified()), qPrintable(own.first()));
    }
    // Hidden entries are counted too, so a temporary file left beside the letters shows up as one
    // too many.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        letters.size());
}

namespace {

// The processes whose command line names `text`.
QList<qint64> processesNaming(const QString &text)
{
    QList<qint64> found;
    // Each process has a folder in /proc named by its number. Other folders there fail the
    // conversion to a number and are passed over.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process that ends between the listing and this line can no longer be opened and is
        // left out. The arguments in cmdline are separated by zero bytes, so the text has to lie
        // within one of them. The beginning of an argument is enough, as when the cache folder
        // stands for any profile below it.
        if (ok && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            found.append(pid);
    }
    return found;
}

} // namespace

void TestMergeOffice::interruptedBatchLeavesNoOffice_data()
{
    // The signal's number, which is also the exit code expected from QProcess once the command has
    // ended by that signal.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("split");
    QTest::newRow("SIGTERM, one file") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, one file") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, one file per letter") << int(SIGTERM) << true;
}

// Interrupted while its offices run, the command ends by the signal it got
// and leaves neither an office nor a temporary file behind.
void TestMergeOffice::interruptedBatchLeavesNoOffice()
{
    QFETCH(int, signal);
    QFETCH(bool, split);
    // Each run of characters other than letters, digits and underscores becomes one hyphen:
    // "SIGTERM, one file" turns into "SIGTERM-one-file". Cache and target folders then belong to a
    // single row.
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString cache = m_dir.filePath(QStringLiteral("cache-") + tag);
    const QString target = m_dir.filePath(QStringLiteral("interrotta-") + tag);
    QVERIFY(QDir().mkpath(target));
    const QString out = QDir(target).filePath(QStringLiteral("lettere.pdf"));
    // An office names its profile, which lies in the cache folder.
    const QString office = QStringLiteral("UserInstallation=file://") + cache;
    // Starts from the inherited environment, so that the search path and the rest remain, and
    // moves only the cache. The offices of this run can then be told from any others on the
    // machine by their profile path.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    QProcess batch;
    batch.setProcessEnvironment(environment);
    QStringList arguments { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
        m_letter, QStringLiteral("--all"), QStringLiteral("--jobs"), QStringLiteral("2") };
    arguments += split ? QStringList { QStringLiteral("--split"), target }
                       : QStringList { QStringLiteral("--out"), out };
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    QVERIFY(batch.waitForStarted());
    // The second condition ends the wait when the command stops early. The check after it then
    // fails at once with the command's own messages instead of after a full minute.
    QTRY_VERIFY_WITH_TIMEOUT(
        !processesNaming(office).isEmpty() || batch.state() == QProcess::NotRunning, 60000);
    QVERIFY2(batch.state() == QProcess::Running, batch.readAllStandardError().constData());
    ::kill(pid_t(batch.processId()), signal);
    QVERIFY(batch.waitForFinished(30000));
    // Ended by the signal, as asked: a shell sees 128 + signal.
    QCOMPARE(batch.exitStatus(), QProcess::CrashExit);
    QCOMPARE(batch.exitCode(), signal);
    // Tried again for up to five seconds, as an office may need a moment to go after the command
    // itself has ended.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(office), QList<qint64>(), 5000);

    // No work folder in the cache, nothing half written beside the output:
    // at most letters written whole.
    QDirIterator inCache(
        cache, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Goes through subfolders and hidden entries. Profiles may stay in the cache; what must be
    // gone are the work folders, known by the prefix "merge-".
    while (inCache.hasNext()) {
        const QString path = inCache.next();
        QVERIFY2(!QFileInfo(path).fileName().startsWith(QLatin1String("merge-")), qPrintable(path));
    }
    const QStringList left = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A single output file is either complete or absent, and an interrupted run has not completed
    // it. With one file per letter, those finished before the signal may stay.
    if (!split)
        QCOMPARE(left, QStringList());
    // A finished letter is named by number, hyphen and name, as in "12 - Name.pdf". A temporary
    // name does not fit the pattern.
    for (const QString &name : left)
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d+ - .+\\.pdf$")).match(name).hasMatch(), qPrintable(name));
}

void TestMergeOffice::fullDiskIsNamed_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("split");
    // The disk's size, and whether it is filled up before the run or only
    // runs out during it.
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("filled");
    QTest::newRow("odt, written by Plicora") << "odt" << false << "64k" << true;
    QTest::newRow("docx, written by the office") << "docx" << false << "64k" << true;
    QTest::newRow("pdf, written by the office") << "pdf" << false << "64k" << true;
    // The office cuts the file short and reports no error.
    QTest::newRow("docx, disk full half way") << "docx" << false << "4k" << false;
    // qpdf writes empty pages and reports no error.
    QTest::newRow("one pdf per letter, disk full half way") << "pdf" << true << "96k" << false;
}

void TestMergeOffice::fullDiskIsNamed()
{
    QFETCH(QString, suffix);
    QFETCH(bool, split);
    QFETCH(QString, size);
    QFETCH(bool, filled);
    // A full disk of our own: a small file system in a private mount
    // namespace, filled up before or during the run.
    if (QProcess::execute(QStringLiteral("unshare"), { "-rm", "true" }) != 0)
        QSKIP("no private mount namespaces here to make a full disk");
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    // The folder is only the place where the disk gets mounted. The mount exists inside the
    // namespace alone and goes with it, so this process never sees the files; the script has to
    // list and test them before it ends.
    const QString disk = m_dir.filePath(QStringLiteral("pieno-") + tag);
    QVERIFY(QDir().mkpath(disk));
    const QString out = disk + QStringLiteral("/lettere.") + suffix;
    // After the run: every file left, and any PDF among them that is not whole.
    const QString script
        = QStringLiteral(
            "d=\"$1\"; shift; mount -t tmpfs -o size=%1 none \"$d\" || exit 99;"
            " %2 \"$@\"; code=$?; ls -A \"$d\" >&2;"
            " for f in \"$d\"/*.pdf; do [ -e \"$f\" ] || continue;"
            " tail -c 1024 \"$f\" | grep -q '%%EOF' || echo \"NON INTERO $f\" >&2; done; exit $code")
              .arg(size,
                  filled ? QStringLiteral("head -c 1048576 /dev/zero > \"$d/riempi\" 2>/dev/null;")
                         : QString());
    // After the script come its $0, "sh", and its $1, the folder. The shift then leaves the
    // command with its arguments in "$@", so blanks in paths need no further quoting.
    QStringList arguments { "-rm", "sh", "-c", script, "sh", disk, PLICORA_PROGRAM_DIR "/plicora-merge",
        "--archive", m_demoArchive, "--prototype", m_letter };
    // One letter into one file, or all letters with a single job into a disk that holds some of
    // them but not all.
    arguments += split ? QStringList { "--all", "--jobs", "1", "--split", disk }
                       : QStringList { "--client", "2", "--out", out };
    QProcess batch;
    batch.start(QStringLiteral("unshare"), arguments);
    QVERIFY(batch.waitForFinished(300000));
    // The script's own code for a failed mount, which must not be taken for a result of the
    // command.
    QVERIFY(batch.exitCode() != 99);
    const QString output = QString::fromUtf8(batch.readAllStandardOutput());
    // Holds the command's messages first, then the names that ls found, then a line for each PDF
    // without an end mark in its last 1024 bytes.
    const QStringList lines
        = QString::fromUtf8(batch.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(batch.exitCode() == 1, qPrintable(output + lines.join(QLatin1Char('\n'))));
    // Even where the tool that wrote the file reported success, no PDF that was cut short may stay
    // on the disk.
    QVERIFY2(lines.filter(QStringLiteral("NON INTERO")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    if (split) {
        // Some letters fit, the others are listed; none is empty or cut short.
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("letter[ae] non scritt[ae]:$"))).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        // Each letter that could not be written has an indented line of its own with file name and
        // reason.
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^  \\d+ - .*\\.pdf: "))).isEmpty());
        return;
    }
    // One line naming the file and the reason (client 2 owns one piece of
    // equipment, so there is no warning); the folder then holds only the filler.
    QCOMPARE(lines.size(), filled ? 2 : 1);
    // The message comes first because the script lists the folder after the command has ended.
    QVERIFY2(lines.first().contains(out), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QStringLiteral("spazio esaurito sul disco")), qPrintable(lines.first()));
    // The filler is the only name left, so the failed output, whole or in part, has been removed.
    // Without a filler the single line already shows that the disk was empty.
    if (filled)
        QCOMPARE(lines.last(), QStringLiteral("riempi"));
}

void TestMergeOffice::splitAtLetterStarts_data()
{
    QTest::addColumn<QString>("section"); // the attributes of the section the prototype starts with
    // An enclosure on a right page ends the letter: the office puts a
    // blank page before the first letter's, which the PDF leaves out.
    QTest::addColumn<bool>("enclosureOnRightPage");
    // Each row starts the prototype with a section instead of a plain paragraph, hidden outright,
    // hidden by a condition or shown by one. The start of a letter has to be found in all three
    // cases.
    QTest::newRow("hidden section first") << R"(text:display="none")" << false;
    QTest::newRow("conditional section first, hidden")
        << R"(text:display="condition" text:condition="ooow:1")" << false;
    QTest::newRow("conditional section first, shown")
        << R"(text:display="condition" text:condition="ooow:0")" << false;
    QTest::newRow("enclosure on a right page") << R"(text:display="none")" << true;
}

// One file per letter, each holding its own letter and no other's, whatever
// the prototype starts with. The letters are some two thirds of a page
// long: had they run on without page breaks, three would fill three pages.
void TestMergeOffice::splitAtLetterStarts()
{
    QFETCH(QString, section);
    QFETCH(bool, enclosureOnRightPage);
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString prototype = m_dir.filePath(QStringLiteral("sezione-%1.odt").arg(tag));
    OdfFixture fixture = OdfFixture::letter({});
    // The row's attributes go into the section's tag. The addressee follows the section, so each
    // letter carries its client's name whether or not the section shows.
    fixture.body = QStringLiteral(R"(<text:section text:name="Interna" %1><text:p>Nota interna</text:p>)"
                                  R"(</text:section><text:p>Spett.le //RagioneSociale\\</text:p>)")
                       .arg(section);
    // The numbered lines give the letter its length, and the thirtieth serves as proof that its
    // end is still there.
    for (int line = 1; line <= 30; ++line)
        fixture.body += QStringLiteral("<text:p>Riga %1 del testo della lettera</text:p>").arg(line);
    // The paragraph's style names a master page, which forces a page break before it, and that
    // page's layout is for right pages only. The enclosure therefore cannot share a page with the
    // letter or stand on a left one.
    if (enclosureOnRightPage) {
        fixture.stylesAutomatic += QStringLiteral(
            R"(<style:page-layout style:name="pm2" style:page-usage="right"><style:page-layout-properties )"
            R"(fo:page-width="21cm" fo:page-height="29.7cm"/></style:page-layout>)");
        fixture.masterStyles
            += QStringLiteral(R"(<style:master-page style:name="Destra" style:page-layout-name="pm2"/>)");
        fixture.automaticStyles = QStringLiteral(
            R"(<style:style style:name="P2" style:family="paragraph" style:master-page-name="Destra"/>)");
        fixture.body += QStringLiteral(R"(<text:p text:style-name="P2">Allegato</text:p>)");
    }
    fixture.write(prototype);
    const QString folder = m_dir.filePath(QStringLiteral("separate-%1").arg(tag));
    const QStringList clients { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9") };
    QStringList arguments { "--archive", m_demoArchive, "--prototype", prototype, "--split", folder, "--jobs",
        "1" };
    for (const QString &client : clients)
        arguments << QStringLiteral("--client") << client;
    QProcess batch;
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    QVERIFY(batch.waitForFinished(300000));
    QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());

    const Archive archive(m_demoArchive);
    QStringList names;
    // In the order of the client numbers, so that the same index means the same client in both
    // lists.
    for (const QString &client : clients)
        names.append(GetItemCliente(archive, ClientId(client)).RagioneSociale.simplified());
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Exactly one file for each client, hidden ones included, so nothing else may be left in the
    // folder.
    QCOMPARE(files.size(), clients.size());
    for (qsizetype i = 0; i < clients.size(); ++i) {
        // Anchored at the start and closed by the hyphen: "1 - " for client 1 does not match a
        // file that begins with "11 - ".
        const QStringList own = files.filter(QRegularExpression(QStringLiteral("^%1 - ").arg(clients.at(i))));
        QCOMPARE(own.size(), 1);
        const QStringList pages = pdfPages(QDir(folder).filePath(own.first()));
        const QString text = pages.join(QLatin1Char(' '));
        // Two pages each, the blank page before the first enclosure left out.
        if (enclosureOnRightPage)
            QVERIFY2(pages.size() == 2 && pages.last() == QLatin1String("Allegato"), qPrintable(text));
        // Each file must contain its own client's name and neither of the other two. This relies
        // on no name being part of another, so clients added to the list have to keep to that.
        for (qsizetype other = 0; other < names.size(); ++other)
            QVERIFY2(text.contains(names.at(other)) == (other == i), qPrintable(own.first() + ": " + text));
        // Shows that the letter was not cut off where the files were divided.
        QVERIFY2(text.contains(QStringLiteral("Riga 30 del testo")), qPrintable(text));
    }
}

void TestMergeOffice::officeFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("office stopped") << "stop";
    QTest::newRow("command killed, then a second run") << "kill";
    QTest::newRow("profiles held by another run") << "profiles";
}

// Offices that freeze, and a command killed outright: the run always ends,
// and no office and no work folder outlives the command.
void TestMergeOffice::officeFaults()
{
    QFETCH(QString, fault);
    // A cache for each fault keeps profiles, locks and work folders of one row out of the next,
    // and lets processesNaming see just this row's offices.
    const QString cache = m_dir.filePath(QStringLiteral("cache-fault-") + fault);
    const QString target = m_dir.filePath(QStringLiteral("guasti-") + fault);
    QVERIFY(QDir().mkpath(target));
    const QString office = QStringLiteral("UserInstallation=file://") + cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    // Has to be short enough for a run with frozen offices to give up on them and start again
    // within the waits below.
    environment.insert(QStringLiteral("PLICORA_OFFICE_TIME_LIMIT"), QStringLiteral("10"));
    const QStringList arguments { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
        m_letter, QStringLiteral("--all"), QStringLiteral("--jobs"), QStringLiteral("2"),
        QStringLiteral("--split"), target };
    // True as well when the command has ended, so that a failed start ends the wait. A caller must
    // then check that the command is still running.
    const auto officesUp = [&](QProcess &batch) {
        return !processesNaming(office).isEmpty() || batch.state() == QProcess::NotRunning;
    };

    if (fault == QLatin1String("profiles")) {
        // Another run holds all profiles but the first: one of the two
        // offices cannot start, the other does all the work.
        std::vector<int> held;
        // Closing the descriptors gives up the locks. The guard does it on every way out,
        // including the return hidden in a failing QVERIFY.
        const auto release = qScopeGuard([&] {
            for (const int fd : held)
                ::close(fd);
        });
        // Locks profiles 2 to 8 and leaves the first one free, so that one office can still start.
        for (int profile = 2; profile <= 8; ++profile) {
            const QString folder = cache + QStringLiteral("/plicora/office-profile-%1").arg(profile);
            QVERIFY(QDir().mkpath(folder));
            // The lock belongs to the open file, not to this process. Without O_CLOEXEC the
            // command started below would inherit the descriptors and keep the locks alive with
            // them.
            const int fd = ::open(QFile::encodeName(folder + QStringLiteral(".owner")).constData(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // LOCK_NB makes a lock that is already taken fail at once instead of blocking the
            // test.
            QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
            held.push_back(fd);
        }
        // A conversion per letter, for both offices to share.
        QProcess batch;
        batch.setProcessEnvironment(environment);
        batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
            { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"), m_letter,
                QStringLiteral("--prefix"), QStringLiteral("r"), QStringLiteral("--jobs"),
                QStringLiteral("2"), QStringLiteral("--split"), target, QStringLiteral("--format"),
                QStringLiteral("docx") });
        QVERIFY(batch.waitForFinished(300000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
        // Checks for several letters, not just for exit code 0: a run that found nobody to write
        // to would prove nothing about sharing the work.
        QVERIFY(QDir(target).entryList({ QStringLiteral("*.docx") }, QDir::Files).size() >= 4);
        return;
    }

    QProcess batch;
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    QVERIFY(batch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(officesUp(batch), 60000);
    QVERIFY2(batch.state() == QProcess::Running,
        qPrintable(
            QStringLiteral("%1 %2 %3")
                .arg(batch.exitStatus())
                .arg(batch.exitCode())
                .arg(QString::fromUtf8(batch.readAllStandardOutput() + batch.readAllStandardError()))));

    if (fault == QLatin1String("stop")) {
        // Every office process, as it appears, for a few seconds: frozen
        // while starting or while converting.
        for (int round = 0; round < 30; ++round) {
            // Thirty rounds with 100 ms between them cover about three seconds, so offices started
            // in that time as replacements are frozen too. SIGSTOP cannot be caught, and sending
            // it again to a stopped process changes nothing.
            for (const qint64 pid : processesNaming(office))
                ::kill(pid_t(pid), SIGSTOP);
            QTest::qWait(100);
        }
        // Ended and tried again on fresh offices: every letter is written.
        QVERIFY(batch.waitForFinished(240000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
        // The exit code says that no letter failed; this makes sure that letters were written at
        // all.
        QVERIFY(!QDir(target).entryList({ QStringLiteral("*.pdf") }, QDir::Files).isEmpty());
        // Stopped processes do not end by themselves, so an empty list means that the command has
        // killed them.
        QTRY_COMPARE_WITH_TIMEOUT(processesNaming(office), QList<qint64>(), 5000);
        return;
    }

    ::kill(pid_t(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(30000));
    // The offices die with the command.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(office), QList<qint64>(), 5000);
    // Its work folders stay until a later run finds nobody holds them (made
    // an hour ago here: a new one may be about to be held).
    QStringList left;
    // Work folders lie in two places: those beginning with "merge-" and those beginning with
    // ".plicora-". The second kind is found only because hidden entries are asked for.
    for (const QString &parent : { cache + QStringLiteral("/plicora"), target }) {
        for (const QFileInfo &entry :
            QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!entry.fileName().startsWith(QLatin1String("merge-"))
                && !entry.fileName().startsWith(QLatin1String(".plicora-")))
                continue;
            left.append(entry.absoluteFilePath());
            // The first value is the access time, the second the modification time, both set 3600
            // seconds back. This must happen after the command has ended, as further writing would
            // make the folder new again.
            const timespec anHourAgo[2] = { { ::time(nullptr) - 3600, 0 }, { ::time(nullptr) - 3600, 0 } };
            QCOMPARE(
                ::utimensat(AT_FDCWD, QFile::encodeName(entry.absoluteFilePath()).constData(), anHourAgo, 0),
                0);
        }
    }
    // With nothing left behind by the killed command, the loop at the end would pass without
    // having checked a single folder.
    QVERIFY(!left.isEmpty());
    // A small run in the same cache and target: one letter is enough, as the clearing up is what
    // matters here.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"), m_letter,
            QStringLiteral("--client"), QStringLiteral("1"), QStringLiteral("--format"),
            QStringLiteral("odt"), QStringLiteral("--split"), target });
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(second.exitCode(), 0);
    // Checks the very paths noted above, so work folders of the second run itself are not mistaken
    // for them. as_const keeps the loop from detaching the list.
    for (const QString &path : std::as_const(left))
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
}

// An application object without a display is enough: processes and timed waits need an event loop
// but no windows.
QTEST_GUILESS_MAIN(TestMergeOffice)
#include "tst_merge_office.moc"
