/*
 * Merges prototypes for chosen clients, has an office turn the result into PDF and compares the
 * text of the pages with the data of those clients. Some tests call the merge classes directly and
 * share one office, created before the first test and destroyed after the last. Others run the
 * `plicora-merge` program as a child process and look at its exit code, its error output and the
 * files it leaves. Everything is written below one temporary folder, so each test and row needs
 * names of its own there.
 */
#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "merge/core/DateText.h"
#include "merge/core/LetterFileName.h"
#include "merge/core/MergedDocument.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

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
    void wordShapedLetters_data();
    void wordShapedLetters();
    void pageCountFollowsLayout();
    void officesSideBySide();
    void interruptedBatchLeavesNoOffice_data();
    void interruptedBatchLeavesNoOffice();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();

private:
    QStringList pdfPages(const QString &pdfPath);

    // Declared before the office: members are destroyed in reverse order, so the folder outlives
    // it even if `cleanupTestCase` did not run.
    QTemporaryDir m_dir;
    std::unique_ptr<LibreOffice> m_office;
    // Must stay above `m_letter`, which is built from it: members are initialised in the order of
    // their declaration.
    const QString m_examples = QStringLiteral(PLICORA_PROGRAM_DIR "/examples");
    const QString m_letter = m_examples + QStringLiteral("/Lettera di esempio.odt");
    const QString m_demoArchive = QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb");
};

namespace {

// Fixed text of the example letter. Finding it on each page shows that the prototype's own text
// was repeated for each client, not just the values.
const QString letterhead = QStringLiteral("Via dell'Artigianato 12");

bool hasMarkerLeft(const QString &text)
{
    // Either half of a marker is enough, so one replaced only in part is found too. The merged
    // text must therefore hold no double slash of its own, such as a web address.
    return text.contains(QStringLiteral("//")) || text.contains(QStringLiteral("\\\\"));
}

} // namespace

void TestMergeOffice::initTestCase()
{
    // A skip in `initTestCase` skips the whole class. It comes before the office is created, so
    // none is started for nothing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the output back");
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(m_letter));
    QVERIFY(QFile::exists(m_demoArchive));
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

void TestMergeOffice::cleanupTestCase()
{
    m_office.reset();
}

// A failed or overdue conversion gives an empty list, which callers notice as a wrong number of
// pages.
QStringList TestMergeOffice::pdfPages(const QString &pdfPath)
{
    QProcess process;
    // The final dash sends the text to standard output instead of a file, and the fixed encoding
    // keeps accented names comparable under any locale.
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so three pages split into four parts, the last
    // one empty. Only that one part is dropped: a blank page at the end of the document still
    // counts.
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

void TestMergeOffice::lettersFromPrototype()
{
    QFETCH(QString, format);

    QString prototype = m_letter;
    if (format == QLatin1String("docx")) {
        prototype = m_dir.filePath(QStringLiteral("lettera.docx"));
        // Both Word formats are made from the same example letter, so one set of expected texts
        // serves all three rows.
        m_office->convert(m_letter, prototype);
    } else if (format == QLatin1String("doc")) {
        // The office interface writes no .doc: the office's own converter does.
        const QString copy = m_dir.filePath(QStringLiteral("lettera.odt"));
        // The converter names its output after its input, so the copy's name decides that the
        // result is lettera.doc.
        QVERIFY(QFile::copy(m_letter, copy));
        QProcess soffice;
        // The profile of its own keeps this process apart from an office already running. With a
        // shared profile soffice would hand the job to that office instead of doing it itself.
        soffice.start(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profilo")),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                QStringLiteral("--outdir"), m_dir.path(), copy });
        QVERIFY(soffice.waitForFinished(120000));
        prototype = m_dir.filePath(QStringLiteral("lettera.doc"));
        QVERIFY(QFile::exists(prototype));
    }

    // One row dated 1900, one row numbered 3, no equipment at all.
    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("5") });
    FakeRunObserver view;
    const std::unique_ptr<TextDocument> output = MergedDocument::build(
        Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    // The format is part of the name because the three rows share one folder.
    const QString odt = m_dir.filePath(QStringLiteral("lettere-%1.odt").arg(format));
    const QString pdf = m_dir.filePath(QStringLiteral("lettere-%1.pdf").arg(format));
    output->save(odt);
    m_office->convert(odt, pdf);
    QCOMPARE(view.chooserCalls, 0);

    const QStringList pages = pdfPages(pdf);
    // Each letter fits on one page, so page 0 belongs to client 2, page 1 to client 9 and page 2
    // to client 5, the order in which they were asked for.
    QCOMPARE(pages.size(), 3);
    // An empty value leaves the text around it as it is. Client 2's date of 1900 gives "per il
    // giorno ." and client 5, without equipment, gives "(, codice )". Client 9's date goes through
    // `letterDateText` because its form depends on the locale.
    const QStringList expected[] = {
        { QStringLiteral("Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
            QStringLiteral("73100 Lecce (LE)"), QStringLiteral("Piaggio Ape 50"),
            QStringLiteral("prevista per il giorno ."), QStringLiteral("ordini@caffesubito.example") },
        { QStringLiteral("Elettrauto Greco Antonio"), QStringLiteral("Opel Corsa 1.4"),
            QStringLiteral("codice W0L0XCF0814000001"), QStringLiteral("Tagliando fatto dal cliente."),
            QStringLiteral("prevista per il giorno ")
                + letterDateText(QDateTime(QDate(2026, 9, 1), QTime(0, 0))) },
        { QStringLiteral("idraulica Ferri di Ferri Marco"),
            QStringLiteral("Codice cliente: C0005 (archivio n. 5)"),
            QStringLiteral("per la Sua attrezzatura (, codice )") },
    };
    for (int i = 0; i < 3; ++i) {
        const QString &page = pages.at(i);
        QVERIFY2(page.contains(letterhead), qPrintable(page));
        QVERIFY2(!hasMarkerLeft(page), qPrintable(page));
        for (const QString &text : expected[i])
            QVERIFY2(page.contains(text), qPrintable(QStringLiteral("%1 / %2").arg(text, page)));
    }
}

void TestMergeOffice::batchToPdf()
{
    const QString pdf = m_dir.filePath(QStringLiteral("fax.pdf"));
    QProcess batch;
    // The choice `1=2` settles the equipment of client 1. Client 3 is left without a choice on
    // purpose, to bring out the warning.
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
            m_examples + QStringLiteral("/Fax di esempio.odt"), QStringLiteral("--client"),
            QStringLiteral("1"), QStringLiteral("--client"), QStringLiteral("3"),
            QStringLiteral("--equipment"), QStringLiteral("1=2"), QStringLiteral("--out"), pdf });
    QVERIFY(batch.waitForFinished(300000));
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    // The warning about client 3 does not make the run fail.
    QCOMPARE(batch.exitCode(), 0);
    // Client 3 owns three pieces of equipment and none was chosen.
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    QVERIFY2(errors.contains(QStringLiteral("il cliente 3 (L'Officina di Nardò) ha più attrezzature")),
        qPrintable(errors));
    // A finished run must not leave a partly written file beside the PDF.
    QVERIFY(!QFile::exists(pdf + QStringLiteral(".part")));

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY2(pages.at(0).contains(QStringLiteral("A: Rossi & Figli S.n.c. (codice C0001, archivio n. 1)")),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(0).contains(QStringLiteral("Volkswagen Golf 1.6 TDI")), qPrintable(pages.at(0)));
    // The expected date is written by this process, so the command must run under the same locale.
    // It does, as it inherits the environment.
    QVERIFY2(pages.at(0).contains(letterDateText(QDateTime(QDate(2026, 11, 20), QTime(15, 30)))),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(1).contains(QStringLiteral("L'Officina di Nardò")), qPrintable(pages.at(1)));
    // The equipment name is empty because none was chosen, so "su" is followed directly by the
    // next piece of text. `pdfPages` has already reduced the gap to a single blank.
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
    // Each row merges three letters. With two pages each they start at 0, 2 and 4 and fill six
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
    // Each row gets a folder named after its tag, with hyphens for blanks, so prototypes and
    // results of different rows do not mix.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    const QString prototype = folder + QStringLiteral("/lettera.docx");
    DocxFixture::wordShapedLetter(twoPages).write(prototype);

    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("9") });
    FakeRunObserver view;
    // For two-sided printing each letter must begin on the front of a sheet, which puts a blank
    // page after a letter with an odd number of pages unless it is the last.
    const std::unique_ptr<TextDocument> output = MergedDocument::build(Archive(m_demoArchive),
        MergedDocument::loadPrototype(*m_office, prototype), clients, view,
        duplex ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage);
    const QString odt = folder + QStringLiteral("/lettere.odt");
    const QString pdf = folder + QStringLiteral("/lettere.pdf");
    output->save(odt);
    m_office->convert(odt, pdf);
    // Client 3 owns three pieces of equipment, yet nothing may be asked here: none of the texts
    // expected from this prototype comes from equipment.
    QCOMPARE(view.chooserCalls, 0);

    // The controls stay around the values; merge fields became plain text;
    // the link still reaches the file beside the prototype.
    const QByteArray content = OdfFixture::content(odt, QStringLiteral("content.xml"));
    // Three letters, so one control for each.
    QCOMPARE(content.count("<loext:content-control>"), 3);
    QVERIFY(content.count("<text:text-input") >= 3);
    QCOMPARE(content.count("text:database-display"), 0);
    // The expected link is a complete, percent-encoded file address, and it must occur exactly
    // three times, once in each letter.
    const QByteArray link = "xlink:href=\""
        + QUrl::fromLocalFile(folder + QStringLiteral("/allegato.pdf")).toString(QUrl::FullyEncoded).toUtf8()
        + '"';
    QVERIFY2(content.count(link) == 3, content.constData());

    const QStringList pages = pdfPages(pdf);
    const int pagesPerLetter = twoPages ? 2 : 1;
    // Must pass before the loops below, which take pages by their expected position.
    QCOMPARE(pages.size(), pageCount);
    // One list for each letter, in the order 2, 3, 9. The addressee must stay first in its list,
    // because the check of the second page takes the name from there.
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
        QVERIFY2(first.contains(QStringLiteral("1 Nota a piè di pagina.")), qPrintable(first));
        for (int page = 0; page < pagesPerLetter; ++page) {
            const QString &text = pages.at(letterStarts.at(letter) + page);
            QVERIFY2(!hasMarkerLeft(text), qPrintable(text));
            // Page and total count within the letter: the last page of the second letter reads
            // "Pagina 2 di 2", not "Pagina 4 di 6".
            const QString footer = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pagesPerLetter);
            QVERIFY2(text.contains(footer), qPrintable(QStringLiteral("%1 / %2").arg(footer, text)));
        }
        // `mid(9)` cuts off "Spett.le " with its blank, so the first letter's second page must say
        // "Seconda pagina per Caffè Sùbito S.r.l.".
        if (twoPages)
            QVERIFY(pages.at(letterStarts.at(letter) + 1)
                        .contains(QStringLiteral("Seconda pagina per ") + firstPages[letter].first().mid(9)));
    }
    // Blank pages only where a letter must start on a front page.
    for (int page = 0; page < pages.size(); ++page) {
        // In the two-sided row page 1 lies in no letter, since they cover only pages 0, 2 and 4,
        // so it must be empty. The comparison works both ways: a page inside a letter must not be
        // empty.
        const bool inLetter = std::any_of(letterStarts.begin(), letterStarts.end(),
            [&](int start) { return page >= start && page < start + pagesPerLetter; });
        QCOMPARE(pages.at(page).isEmpty(), !inLetter);
    }
}

// A client's 20 KB note makes a one-page letter run over several pages: its
// page count is the office's, not the prototype's.
void TestMergeOffice::pageCountFollowsLayout()
{
    const QString prototype = m_dir.filePath(QStringLiteral("lunga.docx"));
    DocxFixture::wordShapedLetter(false).write(prototype);
    FakeRunObserver view;
    // The long letter stands between two short ones, so the test also shows that its extra pages
    // do not disturb its neighbours.
    QList<Recipient> clients
        = MergeArchive::letters({ QStringLiteral("2"), QStringLiteral("44"), QStringLiteral("9") });
    const std::unique_ptr<TextDocument> output = MergedDocument::build(
        Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    const QString odt = m_dir.filePath(QStringLiteral("lunga.odt"));
    const QString pdf = m_dir.filePath(QStringLiteral("lunga.pdf"));
    output->save(odt);
    m_office->convert(odt, pdf);

    const QStringList pages = pdfPages(pdf);
    // The length of the long letter is not known beforehand, so letters are found by their
    // addressee line, which must appear on the first page only.
    QList<int> starts;
    for (int page = 0; page < pages.size(); ++page) {
        if (pages.at(page).contains(QStringLiteral("Spett.le ")))
            starts.append(page);
    }
    QCOMPARE(starts.size(), 3);
    QCOMPARE(starts.at(0), 0);
    QCOMPARE(starts.at(2), int(pages.size()) - 1);
    // With starts at 0, 1 and 5, say, the long letter has four pages, and their footers must run
    // from "Pagina 1 di 4" to "Pagina 4 di 4".
    const int longLetter = starts.at(2) - starts.at(1);
    // With a single page the footer check below would prove nothing about the layout.
    QVERIFY2(longLetter > 1, qPrintable(pages.join(QLatin1Char('|'))));
    for (int page = 0; page < longLetter; ++page) {
        const QString footer = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(longLetter);
        const QString &text = pages.at(starts.at(1) + page);
        QVERIFY2(text.contains(footer), qPrintable(QStringLiteral("%1 / %2").arg(footer, text)));
    }
    // The short letters keep a total of their own, untouched by the long one.
    QVERIFY(pages.first().contains(QStringLiteral("Pagina 1 di 1")));
    QVERIFY(pages.last().contains(QStringLiteral("Pagina 1 di 1")));
}

// Two offices, each converting a share: one PDF joined in letter order with
// the metadata a single conversion gives, and one PDF per letter.
void TestMergeOffice::officesSideBySide()
{
    const Fragment prototype = MergedDocument::loadPrototype(*m_office, m_letter);
    FakeRunObserver view;
    const Archive archive(m_demoArchive);
    // The lambda holds the archive, the prototype and the observer by reference, so they must
    // outlive the writer that is given it.
    const auto build
        = [&](QList<Recipient> &letters) { return MergedDocument::build(archive, prototype, letters, view); };
    QList<Recipient> letters;
    for (int id = 1; id <= 5; ++id) {
        const ClientId client = ClientId::fromNumber(id);
        letters.append({ client, GetItemCliente(archive, client).RagioneSociale });
    }
    const QString work = m_dir.filePath(QStringLiteral("lavoro"));
    QVERIFY(QDir().mkpath(work));
    // LibreOffice runs one process for each profile, so offices working at the same time need
    // different ones.
    const auto makeOffice = [](int number) -> std::unique_ptr<Office> {
        auto office = std::make_unique<LibreOffice>();
        office->setProfileNumber(number + 1); // the test's own office keeps the first
        return office;
    };
    LetterWriter writer(build, makeOffice, 2, work);
    writer.setShareSize(1, 2);

    const QString joined = m_dir.filePath(QStringLiteral("tutte.pdf"));
    writer.writeOne(letters, joined);
    const QStringList pages = pdfPages(joined);
    QCOMPARE(pages.size(), letters.size());
    // Page i must name recipient i, which fails if the shares are joined in the wrong order. The
    // name is simplified because the page text is.
    for (qsizetype i = 0; i < letters.size(); ++i)
        QVERIFY2(pages.at(i).contains(letters.at(i).name.simplified()), qPrintable(pages.at(i)));

    // The document information is the one a single conversion writes.
    const QString single = m_dir.filePath(QStringLiteral("singola.pdf"));
    const QString odt = m_dir.filePath(QStringLiteral("singola.odt"));
    // `build` takes its list by a reference it may change, so it gets a copy and `letters` stays
    // as it was for the checks that follow.
    QList<Recipient> all = letters;
    build(all)->save(odt);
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
    // Without pdfinfo both lists would be empty and compare as equal, so an empty one must fail
    // first.
    QVERIFY(!information(single).isEmpty());
    QCOMPARE(information(joined), information(single));

    const QString folder = m_dir.filePath(QStringLiteral("separate"));
    QVERIFY(QDir().mkpath(folder));
    FolderSink sink(folder, letters, QStringLiteral("pdf"));
    writer.writeEach(letters, QStringLiteral("pdf"), sink);
    QCOMPARE(sink.failures().size(), 0);
    QCOMPARE(sink.written(), letters.size());
    for (const Recipient &letter : letters) {
        // The file is looked up under the name that `LetterFileName` gives this recipient, so a
        // letter saved under someone else's name fails on its content.
        const QStringList own
            = pdfPages(QDir(folder).filePath(LetterFileName::of(letter, QStringLiteral("pdf"))));
        QCOMPARE(own.size(), 1);
        QVERIFY2(own.first().contains(letter.name.simplified()), qPrintable(own.first()));
    }
    // Hidden entries count too. Five letters must leave exactly five entries, so a forgotten
    // temporary file would show as a sixth.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        letters.size());
}

namespace {

// The processes whose command line names `text`.
QList<qint64> processesNaming(const QString &text)
{
    // Reads the `/proc` folder of Linux, where each process has a folder named by its number.
    // Other entries, such as `self`, fail the conversion and are passed over, and so is a process
    // that ends before its command line can be opened. Arguments are separated there by zero
    // bytes, so `text` must lie within a single one.
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (ok && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            found.append(pid);
    }
    return found;
}

} // namespace

void TestMergeOffice::interruptedBatchLeavesNoOffice_data()
{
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
    // Turns the tag into a plain file name: "SIGTERM, one file" becomes "SIGTERM-one-file".
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString cache = m_dir.filePath(QStringLiteral("cache-") + tag);
    const QString target = m_dir.filePath(QStringLiteral("interrotta-") + tag);
    QVERIFY(QDir().mkpath(target));
    const QString out = QDir(target).filePath(QStringLiteral("lettere.pdf"));
    // An office names its profile, which lies in the cache folder.
    const QString office = QStringLiteral("UserInstallation=file://") + cache;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A cache folder of its own gives the command's offices a recognisable profile path. The
    // shared office of this class lies elsewhere and is not counted as one left behind.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    QProcess batch;
    batch.setProcessEnvironment(environment);
    QStringList arguments { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
        m_letter, QStringLiteral("--all"), QStringLiteral("--jobs"), QStringLiteral("2") };
    arguments += split ? QStringList { QStringLiteral("--split"), target }
                       : QStringList { QStringLiteral("--out"), out };
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    QVERIFY(batch.waitForStarted());
    // Waits until an office is seen, so that the signal arrives in the middle of the work. A
    // command that ends early stops the wait at once, and the next check then shows its error
    // output.
    QTRY_VERIFY_WITH_TIMEOUT(
        !processesNaming(office).isEmpty() || batch.state() == QProcess::NotRunning, 60000);
    QVERIFY2(batch.state() == QProcess::Running, batch.readAllStandardError().constData());
    ::kill(pid_t(batch.processId()), signal);
    QVERIFY(batch.waitForFinished(30000));
    // Ended by the signal, as asked: a shell sees 128 + signal.
    QCOMPARE(batch.exitStatus(), QProcess::CrashExit);
    // After a death by signal Qt gives the signal's number as the exit code, for example 15 for
    // SIGTERM. A command that caught the signal and returned normally would fail the line before.
    QCOMPARE(batch.exitCode(), signal);
    // The offices are processes of their own and may need a moment to disappear after the command
    // has ended.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(office), QList<qint64>(), 5000);

    // No work folder in the cache, nothing half written beside the output:
    // at most letters written whole.
    QDirIterator inCache(
        cache, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Only work folders are ruled out. Other contents of the cache, such as an office profile, may
    // stay.
    while (inCache.hasNext()) {
        const QString path = inCache.next();
        QVERIFY2(!QFileInfo(path).fileName().startsWith(QLatin1String("merge-")), qPrintable(path));
    }
    const QStringList left = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // With a single output file an interrupted run has nothing complete to show, so the folder
    // must be empty.
    if (!split)
        QCOMPARE(left, QStringList());
    // A letter finished before the signal may stay. The pattern is tied to both ends of the name:
    // "3 - Nome.pdf" passes, while the same name with anything added after it fails.
    for (const QString &name : left)
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d+ - .+\\.pdf$")).match(name).hasMatch(), qPrintable(name));
}

void TestMergeOffice::fullDiskIsNamed_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("odt, written by Plicora") << "odt";
    QTest::newRow("docx, written by the office") << "docx";
    QTest::newRow("pdf, written by the office") << "pdf";
}

void TestMergeOffice::fullDiskIsNamed()
{
    QFETCH(QString, suffix);
    // A full disk of our own: a small file system, filled up, in a private
    // mount namespace.
    if (QProcess::execute(QStringLiteral("unshare"), { "-rm", "true" }) != 0)
        QSKIP("no private mount namespaces here to make a full disk");
    const QString disk = m_dir.filePath(QStringLiteral("pieno-") + suffix);
    QVERIFY(QDir().mkpath(disk));
    const QString out = disk + QStringLiteral("/lettere.") + suffix;
    // The script takes the folder as its first argument and the command as the rest. It mounts 64
    // KB there and writes up to 1 MB of zeros, which stops when the space runs out. It then runs
    // the command and keeps its exit code. The folder has to be listed inside the script, because
    // the mount disappears with the namespace. Code 99 tells a failed mount from a failed command.
    const QString script
        = QStringLiteral("d=\"$1\"; shift; mount -t tmpfs -o size=64k none \"$d\" || exit 99;"
                         " head -c 1048576 /dev/zero > \"$d/riempi\" 2>/dev/null;"
                         " \"$@\"; code=$?; ls -A \"$d\" >&2; exit $code");
    QProcess batch;
    // The second "sh" only fills `$0`, so that the folder arrives as `$1`.
    batch.start(QStringLiteral("unshare"),
        { "-rm", "sh", "-c", script, "sh", disk, PLICORA_PROGRAM_DIR "/plicora-merge", "--archive",
            m_demoArchive, "--prototype", m_letter, "--client", "2", "--out", out });
    QVERIFY(batch.waitForFinished(300000));
    // Rules out a failed mount first, so that the next check speaks about the command itself.
    QVERIFY(batch.exitCode() != 99);
    QCOMPARE(batch.exitCode(), 1);
    // The command's message and the folder listing share standard error. The listing runs last, so
    // the message comes first.
    const QStringList lines
        = QString::fromUtf8(batch.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line naming the file and the reason (client 2 owns one piece of
    // equipment, so there is no warning); the folder then holds only the filler.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(out), qPrintable(lines.first()));
    // The reason must be named whether Plicora or the office wrote the file, which is why the rows
    // cover both.
    QVERIFY2(lines.first().contains(QStringLiteral("spazio esaurito sul disco")), qPrintable(lines.first()));
    QCOMPARE(lines.last(), QStringLiteral("riempi"));
}

QTEST_GUILESS_MAIN(TestMergeOffice)
#include "tst_merge_office.moc"
