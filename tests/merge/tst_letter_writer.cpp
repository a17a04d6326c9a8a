/*
 * Drives LetterWriter and the classes it works with (FolderSink, LetterFileName, PdfPages,
 * ConversionPool) with fake offices, so no real office program runs. initTestCase() makes two
 * prototype fragments; build() pastes one per recipient into a new document and puts the ID in
 * place of the marker; writer() joins build() and a PagesOffice factory into a LetterWriter.
 * PagesOffice makes one PDF page per paragraph, so page texts read back from the output show which
 * letter went where. The tests share a temporary folder and a conversion counter: they write under
 * names of their own, and the test that checks the counter resets it first.
 */
#include "merge/core/LetterFileName.h"
#include "merge/output/ConversionPool.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "merge/output/PdfPages.h"
#include "platform/document/TextDocument.h"
#include "platform/office/Office.h"
#include "tests/merge/PdfFixture.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/office/FakeOffice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

// Letters written one per file or joined into one PDF, with offices that
// turn each paragraph into a PDF page: file names, shares, the cut into
// letters, and letters that fail among good ones.
class TestLetterWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test runs a slot ending in _data before the slot of the same name, which is then called
    // once per row; it is not a test itself.
    void fileNames_data();
    void fileNames();
    void fileNamesStayWithinLimits_data();
    void fileNamesStayWithinLimits();
    void repeatedNamesAreToldApart();

    void eachOdtWithAFailedLetter();
    void eachPdf_data();
    void eachPdf();
    void onePdfKeepsOrderAndFirstTitle();
    void joinRefusesWhatIsNotPdf();
    void wordLettersHaveTheirOwnHeaders_data();
    void wordLettersHaveTheirOwnHeaders();
    void officesAreReplacedAfterTheirShareOfWork();
    void buildStoppedMidwayInterrupts_data();
    void buildStoppedMidwayInterrupts();

private:
    // Takes the list by non-const reference because it fills the client rows; the tests check that
    // the sink receives these filled letters, not the ones they passed in.
    std::unique_ptr<TextDocument> build(QList<Recipient> &letters) const;
    // `least` and `most` bound how many letters go into one share, that is, into one conversion.
    std::unique_ptr<LetterWriter> writer(int jobs, int least, int most);
    QStringList leftovers(const QString &folder) const;

    // Deleted with all it holds when the test object goes.
    QTemporaryDir m_dir;
    // Both fragments are copied once in initTestCase() and pasted many times by build(), which
    // never changes them.
    Fragment m_onePage;
    Fragment m_twoPages;
    // Shared with the offices and held by pointer, so an office can still count after the call
    // that made it has returned; atomic, so that counts from several threads are not lost.
    std::shared_ptr<std::atomic<int>> m_conversions = std::make_shared<std::atomic<int>>(0);
};

namespace {

// Converts to PDF with one page per paragraph, titled by the first; refuses
// a document that holds "GUASTO", as an office refuses a damaged one.
class PagesOffice : public Office
{
public:
    explicit PagesOffice(std::shared_ptr<std::atomic<int>> conversions)
        : m_conversions(std::move(conversions))
    {
    }
    void startInBackground() override { }
    QString prototypeAsOdt(const QString &path) override { return path; }
    void showDocument(const QString &) override { }
    std::unique_ptr<DesignDocument> createDesignDocument() override { return nullptr; }
    void logFailure(const QString &) override { }
    void convert(const QString &odtPath, const QString &outPath) override { writePages(odtPath, outPath); }
    // Returns the one-based pages on which letters start, which is what allows a share to be cut
    // into letters of different lengths. For the pages "Lettera 3", "Lettera 4", "seguito" it
    // returns 1 and 2: the third page belongs to the second letter.
    QList<int> convertLetters(const QString &odtPath, const QString &outPath, qsizetype) override
    {
        const QStringList paragraphs = writePages(odtPath, outPath);
        // A letter starts at its "Lettera" page.
        QList<int> starts;
        // The index counts from zero and page numbers from one, hence the + 1 below.
        for (qsizetype page = 0; page < paragraphs.size(); ++page) {
            if (paragraphs.at(page).startsWith(QLatin1String("Lettera")))
                starts.append(int(page + 1));
        }
        return starts;
    }

private:
    // The paragraphs of `odtPath`, each written as a page of `outPath`.
    QStringList writePages(const QString &odtPath, const QString &outPath)
    {
        // Counted before anything can throw, so a refused conversion counts as well.
        ++*m_conversions;
        const QStringList paragraphs = TextDocument::open(odtPath)->paragraphTexts();
        // The paragraphs are joined so that one bad letter refuses the whole share, good letters
        // included. eachPdf() still expects those good letters to be written.
        if (paragraphs.join(QString()).contains(QLatin1String("GUASTO")))
            throw OfficeError(QStringLiteral("Impossibile scrivere il documento: danneggiato."));
        // Any extension but .pdf is refused here, so a test that writes .odt with this office
        // passes only if it is not asked to convert. value(0) gives an empty title for a document
        // without paragraphs, where first() would not be allowed.
        if (!outPath.endsWith(QLatin1String(".pdf"))
            || !PdfFixture::write(outPath, paragraphs, paragraphs.value(0)))
            throw OfficeError(QStringLiteral("Formato non previsto"));
        return paragraphs;
    }

    std::shared_ptr<std::atomic<int>> m_conversions;
};

// Keeps every letter of a folder as FolderSink does, and what each letter
// carried when the sink was told of it.
class RecordingSink : public FolderSink
{
public:
    using FolderSink::FolderSink;
    void letterReady(const Recipient &letter, const QString &file) override
    {
        // The list keeps a copy, so it shows the letter as it was at this moment, whatever happens
        // to it afterwards.
        ready.append(letter);
        FolderSink::letterReady(letter, file);
    }
    void letterFailed(const Recipient &letter, const QString &reason) override
    {
        failed.append(letter);
        FolderSink::letterFailed(letter, reason);
    }
    // In the order the sink was told, filled in step with the base class, which keeps its own
    // count and failures.
    QList<Recipient> ready;
    QList<Recipient> failed;
};

// Texts are read as UTF-8, so accented names can be written as plain literals. The client row is
// not set here; build() fills it.
Recipient letter(const char *id, const char *name, qint64 autoid = 0, const char *targa = "")
{
    return { ClientId(QString::fromUtf8(id)), QString::fromUtf8(name), autoid, QString::fromUtf8(targa) };
}

} // namespace

void TestLetterWriter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString one = m_dir.filePath(QStringLiteral("uno.odt"));
    const QString two = m_dir.filePath(QStringLiteral("due.odt"));
    // A raw string: the marker ends in two real backslashes, and build() must search for exactly
    // the same text.
    OdfFixture::letter({ QStringLiteral(R"(Lettera //ID\\)") }).write(one);
    OdfFixture::letter({ QStringLiteral(R"(Lettera //ID\\)"), QStringLiteral("seguito") }).write(two);
    // The document is closed when the lambda returns, so the fragment has to live on without it.
    const auto whole = [](const QString &path) {
        const std::unique_ptr<TextDocument> document = TextDocument::open(path);
        return document->copy(document->range());
    };
    m_onePage = whole(one);
    m_twoPages = whole(two);
}

// "Lettera <ID>" per letter, a page each; a letter named "lunga" takes two.
// Each letter is left filled with a client row of its own.
std::unique_ptr<TextDocument> TestLetterWriter::build(QList<Recipient> &letters) const
{
    std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        // Written before the reference below is taken: the non-const operator[] may detach the
        // list, and a reference taken earlier would then point at the old shared data.
        letters[i].client.ID = letters.at(i).clientId.text();
        const Recipient &recipient = letters.at(i);
        // Pasted at the end of what is there so far, so letters follow the order of the list.
        const TextRange copy = output->paste(output->range().collapsedToEnd(),
            recipient.name == QLatin1String("lunga") ? m_twoPages : m_onePage);
        // A letter named "guasta" gets the word that PagesOffice refuses in place of its ID.
        const QString id = recipient.name == QLatin1String("guasta") ? QStringLiteral("GUASTO")
                                                                     : recipient.clientId.text();
        // Looks from the start of the copy just pasted, so the letters already filled are not
        // touched.
        output->replaceNext(copy, copy.start(), QStringLiteral(R"(//ID\\)"), id);
        // Only between letters: a break after the last one could leave one more paragraph, and
        // PagesOffice would make a page of it.
        if (i != letters.size() - 1)
            output->insertPageBreak(copy.collapsedToEnd());
    }
    return output;
}

std::unique_ptr<LetterWriter> TestLetterWriter::writer(int jobs, int least, int most)
{
    // The same work folder serves each writer made here; mkpath() also succeeds when the folder
    // exists.
    const QString work = m_dir.filePath(QStringLiteral("lavoro"));
    QDir().mkpath(work);
    // The first lambda holds `this`, so the writer must not outlive the test object. The second
    // copies the shared pointer, so the offices keep the counter alive on their own.
    auto result = std::make_unique<LetterWriter>(
        [this](QList<Recipient> &letters, TextDocument::Letters) { return build(letters); },
        [conversions = m_conversions](int) { return std::make_unique<PagesOffice>(conversions); }, jobs,
        work);
    result->setShareSize(least, most);
    return result;
}

// Looks for temporary files and work folders directly in `folder`, not below it. QDir::Hidden is
// needed because one pattern starts with a dot; without it such entries would go unnoticed and the
// checks would pass.
QStringList TestLetterWriter::leftovers(const QString &folder) const
{
    return QDir(folder).entryList({ QStringLiteral("*.part"), QStringLiteral(".plicora-*") },
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestLetterWriter::fileNames_data()
{
    QTest::addColumn<Recipient>("recipient");
    QTest::addColumn<QString>("name");

    // The name already ends in a dot, so the extension adds none: "S.r.l." and "pdf" give
    // "S.r.l.pdf".
    QTest::newRow("plain, no double dot") << letter("7", "Rossi Mario S.r.l.") << "7 - Rossi Mario S.r.l.pdf";
    QTest::newRow("maintenance") << letter("7", "Rossi", 2, "AB 123 CD") << "7 - Rossi - AB 123 CD.pdf";
    // Each of the nine characters becomes one underscore, so the length of the name stays the
    // same.
    QTest::newRow("reserved characters")
        << letter("7", R"(A\B/C:D*E?F"G<H>I|J)") << "7 - A_B_C_D_E_F_G_H_I_J.pdf";
    // Newline, tab, 0x01 and 0x7f are replaced one by one too; the last two give the double
    // underscore at the end.
    QTest::newRow("control characters")
        << letter("7", "Riga\nnuova\tcon\x01\x7f") << "7 - Riga_nuova_con__.pdf";
    // The dots stay and only the slashes change, which is enough to make the path a single file
    // name.
    QTest::newRow("a path") << letter("7", "../../etc/passwd") << "7 - .._.._etc_passwd.pdf";
    QTest::newRow("plate with a slash") << letter("7", "Verdi", 1, "MI/123") << "7 - Verdi - MI_123.pdf";
    QTest::newRow("blanks around") << letter("7", "  Verdi  ") << "7 - Verdi.pdf";
    // With an empty name the " - " separator is dropped as well.
    QTest::newRow("not in the archive") << letter("404", "") << "404.pdf";
    QTest::newRow("accents kept") << letter("7", "Società Cooperativa Àlfa")
                                  << "7 - Società Cooperativa Àlfa.pdf";
}

void TestLetterWriter::fileNames()
{
    // of() depends on the recipient alone; the numbering of repeated names belongs to next(),
    // tested below.
    QFETCH(Recipient, recipient);
    QFETCH(QString, name);
    QCOMPARE(LetterFileName::of(recipient, QStringLiteral("pdf")), name);
}

void TestLetterWriter::fileNamesStayWithinLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("targa");

    // Limits apply both to UTF-8 bytes and to UTF-16 units, and the rows stress them differently:
    // 400 "x" are 400 bytes, 300 "à" are 600, 300 "€" are 900.
    QTest::newRow("long ascii") << QString(400, QLatin1Char('x')) << QString();
    QTest::newRow("two-byte letters") << QString(300, QChar(0x00e0)) << QStringLiteral("AB123");
    QTest::newRow("three-byte letters") << QString(300, QChar(0x20ac)) << QString();
    // Each of these characters takes four bytes and two UTF-16 units, so the name alone has 800
    // bytes and 400 units; a cut at an odd unit would leave half a character.
    QTest::newRow("four-byte letters")
        << QString::fromUtf8("😀").repeated(200) << QString::fromUtf8("😀").repeated(50);
}

void TestLetterWriter::fileNamesStayWithinLimits()
{
    QFETCH(QString, name);
    QFETCH(QString, targa);
    LetterFileName names;
    const Recipient recipient { ClientId(QStringLiteral("123456")), name, targa.isEmpty() ? 0 : 1, targa };
    // The same recipient is named twice: the second name needs room for " (2)" and must still keep
    // within the limits.
    const QString first = names.next(recipient, QStringLiteral("docx"));
    const QString second = names.next(recipient, QStringLiteral("docx"));
    for (const QString &fileName : { first, second }) {
        QVERIFY2(fileName.toUtf8().size() <= LetterFileName::maxBytes, qPrintable(fileName));
        QVERIFY(fileName.size() <= LetterFileName::maxCharacters);
        QVERIFY(fileName.startsWith(QLatin1String("123456 - ")));
        QVERIFY(fileName.endsWith(QLatin1String(".docx")));
        QVERIFY(fileName.isValidUtf16()); // no character cut in two
        // The file system takes it, and a temporary name beside it.
        QFile file(m_dir.filePath(fileName + QStringLiteral(".abcdef.part")));
        // Really creates the file, so the limits are tried against the file system and not only
        // against the constants.
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.remove();
    }
    // The number survives the shortening: the name is cut to make room for it, not the other way
    // round.
    QVERIFY(second.endsWith(QLatin1String(" (2).docx")));
}

void TestLetterWriter::repeatedNamesAreToldApart()
{
    LetterFileName names;
    // An empty plate adds nothing to the name even when there is an autoid, so these letters
    // differ in autoid but not in name.
    QCOMPARE(names.next(letter("7", "Rossi", 1, ""), QStringLiteral("pdf")), QStringLiteral("7 - Rossi.pdf"));
    QCOMPARE(
        names.next(letter("7", "Rossi", 2, ""), QStringLiteral("pdf")), QStringLiteral("7 - Rossi (2).pdf"));
    // Names are compared without regard to case, because "Rossi" and "ROSSI" would be one file on
    // a file system that ignores case. The spelling itself is kept.
    QCOMPARE(
        names.next(letter("7", "ROSSI", 3, ""), QStringLiteral("pdf")), QStringLiteral("7 - ROSSI (3).pdf"));
    // Numbering goes by the whole name, ID included, so another client starts without a number.
    QCOMPARE(names.next(letter("8", "Rossi"), QStringLiteral("pdf")), QStringLiteral("8 - Rossi.pdf"));
}

void TestLetterWriter::eachOdtWithAFailedLetter()
{
    const QString folder = m_dir.filePath(QStringLiteral("odt"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/3 - Verdi.odt"))); // in the way of one letter
    const QList<Recipient> letters { letter("1", "Rossi"), letter("2", "A/B"), letter("3", "Verdi"),
        letter("4", "Neri") };
    FolderSink sink(folder, letters, QStringLiteral("odt"));
    // PagesOffice throws for anything but .pdf, so three letters can be written only if the .odt
    // files do not pass through it.
    writer(2, 1, 10)->writeEach(letters, QStringLiteral("odt"), sink);
    const QList<FolderSink::Failure> failures = sink.failures();

    // A failed QCOMPARE leaves the test at once, so first() below is not reached with an empty
    // list.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().fileName, QStringLiteral("3 - Verdi.odt"));
    QCOMPARE(failures.first().letter.clientId, letters.at(2).clientId);
    QCOMPARE(failures.first().letter.client.ID, QStringLiteral("3")); // as it was filled
    QVERIFY(!failures.first().reason.isEmpty());
    QCOMPARE(sink.written(), 3);
    const QList<QPair<QString, QString>> written { { "1 - Rossi.odt", "Lettera 1" },
        { "2 - A_B.odt", "Lettera 2" }, { "4 - Neri.odt", "Lettera 4" } };
    // A single paragraph in each file also shows that no break and no text of a neighbouring
    // letter came along.
    for (const auto &[file, text] : written)
        QCOMPARE(TextDocument::open(QDir(folder).filePath(file))->paragraphTexts(), QStringList { text });
    QCOMPARE(leftovers(folder), QStringList());
}

void TestLetterWriter::eachPdf_data()
{
    QTest::addColumn<QList<Recipient>>("letters");
    QTest::addColumn<QStringList>("failed");

    const QList<Recipient> plain { letter("1", "Uno"), letter("2", "Due"), letter("3", "Tre"),
        letter("4", "Quattro"), letter("5", "Cinque") };
    QTest::newRow("a page each") << plain << QStringList();
    QList<Recipient> withLong = plain;
    // Index 3 is the letter with ID 4. Its two pages move the start of any letter after it in the
    // same share, so cutting one page per letter would go wrong.
    withLong[3] = letter("4", "lunga");
    QTest::newRow("a letter of two pages") << withLong << QStringList();
    QList<Recipient> withBroken = plain;
    // Index 1 is the letter with ID 2; the name makes build() write the refused word, and it also
    // shows in the file name expected below.
    withBroken[1] = letter("2", "guasta");
    QTest::newRow("a letter the office refuses") << withBroken << QStringList { "2 - guasta.pdf" };
}

void TestLetterWriter::eachPdf()
{
    QFETCH(QList<Recipient>, letters);
    QFETCH(QStringList, failed);

    // A folder per row, so files written by one row are not taken for those of another.
    const QString folder = m_dir.filePath(QStringLiteral("pdf-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    RecordingSink sink(folder, letters, QStringLiteral("pdf"));
    // With up to two letters in a share, the refused letter can be converted together with a good
    // one, which must still be written.
    writer(2, 1, 2)->writeEach(letters, QStringLiteral("pdf"), sink);

    QStringList failedNames;
    for (const FolderSink::Failure &failure : sink.failures())
        failedNames.append(failure.fileName);
    QCOMPARE(failedNames, failed);
    QCOMPARE(sink.written(), letters.size() - failed.size());
    // Told once of every letter, each as it was filled.
    QCOMPARE(sink.ready.size() + sink.failed.size(), letters.size());
    // The counter of the base class and the list kept here must agree, as both are fed by the same
    // call.
    QCOMPARE(sink.ready.size(), sink.written());
    for (const Recipient &ready : std::as_const(sink.ready))
        QCOMPARE(ready.client.ID, ready.clientId.text());
    for (const Recipient &recipient : letters) {
        // of() is enough to find the file because the names in each row are all different, so none
        // gets a number.
        const QString path = QDir(folder).filePath(LetterFileName::of(recipient, QStringLiteral("pdf")));
        if (failed.contains(QFileInfo(path).fileName())) {
            QVERIFY(!QFile::exists(path));
            continue;
        }
        QStringList expected { QStringLiteral("Lettera ") + recipient.clientId.text() };
        if (recipient.name == QLatin1String("lunga"))
            expected.append(QStringLiteral("seguito"));
        QCOMPARE(PdfFixture::pageTexts(path), expected);
    }
    QCOMPARE(leftovers(folder), QStringList());
}

void TestLetterWriter::onePdfKeepsOrderAndFirstTitle()
{
    QList<Recipient> letters;
    QStringList expected;
    for (int i = 1; i <= 7; ++i) {
        // The clients have the same name on purpose or not, only the ID tells the pages apart in
        // the output.
        letters.append({ ClientId::fromNumber(i), QStringLiteral("Cliente") });
        expected.append(QStringLiteral("Lettera %1").arg(i));
    }
    const QString out = m_dir.filePath(QStringLiteral("tutte.pdf"));
    *m_conversions = 0;
    writer(2, 1, 3)->writeOne(letters, out);

    // Seven letters in shares of at most three need three conversions: two shares hold only six.
    QCOMPARE(m_conversions->load(), 3); // shares of at most three letters
    // Two offices may finish in either order; the pages must follow the list all the same.
    QCOMPARE(PdfFixture::pageTexts(out), expected);
    // PagesOffice titles each share after its first paragraph, so the joined file has to take the
    // title of the first share and not of a later one.
    QCOMPARE(PdfFixture::title(out), QStringLiteral("Lettera 1"));
    QCOMPARE(leftovers(m_dir.path()), QStringList());
}

void TestLetterWriter::joinRefusesWhatIsNotPdf()
{
    const QString part = m_dir.filePath(QStringLiteral("finto.pdf"));
    QFile file(part);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("non sono un PDF\n");
    // Closed first, so that the text is on disk when join() reads it.
    file.close();
    const QString out = m_dir.filePath(QStringLiteral("unito.pdf"));
    QVERIFY_THROWS_EXCEPTION(PdfError, PdfPages::join({ part, part }, out));
    // Refused input must leave neither the output nor a temporary file beside it.
    QVERIFY(!QFile::exists(out));
    QCOMPARE(leftovers(m_dir.path()), QStringList());
}

void TestLetterWriter::wordLettersHaveTheirOwnHeaders_data()
{
    QTest::addColumn<QString>("format");
    // Page styles in the output (the fake office's "conversion" is a
    // copy): the prototype's, and a copy for each letter only in a Word
    // document (Word shows one value in a header).
    QTest::addColumn<int>("pageStyles");
    QTest::newRow("odt") << "odt" << 1;
    // One style of the prototype plus one for each of the two letters.
    QTest::newRow("docx") << "docx" << 3;
}

void TestLetterWriter::wordLettersHaveTheirOwnHeaders()
{
    QFETCH(QString, format);
    QFETCH(int, pageStyles);
    const QString prototype = m_dir.filePath(QStringLiteral("intestata.odt"));
    OdfFixture::letter({ QStringLiteral("Lettera") }, QStringLiteral(R"(Per //ID\)")).write(prototype);
    const std::unique_ptr<TextDocument> source = TextDocument::open(prototype);
    const Fragment letterFragment = source->copy(source->range());
    // Hides the member build() on purpose of scope: this one passes `held` on to createEmpty() and
    // uses pasteLetter(), and the member does neither. The writer chooses `held`; the prototype is
    // the same for both formats.
    const auto build = [&](QList<Recipient> &letters, TextDocument::Letters held) {
        std::unique_ptr<TextDocument> output = TextDocument::createEmpty(held);
        for (const Recipient &recipient : letters) {
            const TextRange copy = output->pasteLetter(output->range().collapsedToEnd(), letterFragment);
            output->replaceNext(copy, copy.start(), QStringLiteral(R"(//ID\)"), recipient.clientId.text());
            output->insertPageBreak(copy.collapsedToEnd());
        }
        return output;
    };
    const QString work = m_dir.filePath(QStringLiteral("lavoro-") + format);
    QDir().mkpath(work);
    LetterWriter writer(
        build, [](int) { return std::make_unique<FakeOffice>(); }, 1, work);
    const QString out = m_dir.filePath(QStringLiteral("intestate.") + format);
    writer.writeOne({ { ClientId::fromNumber(1), QStringLiteral("Uno") },
                        { ClientId::fromNumber(2), QStringLiteral("Due") } },
        out);
    // The output is still an ODF package even when it is named .docx, so its styles.xml can be
    // read; each opening tag counted is one page style.
    QCOMPARE(OdfFixture::content(out, QStringLiteral("styles.xml")).count("<style:master-page "), pageStyles);
}

// A long run is served by fresh offices, one after the other, each taking
// its share of the work in the order it was given.
void TestLetterWriter::officesAreReplacedAfterTheirShareOfWork()
{
    // Declared outside the block below, so that both outlive the pool whose work refers to them.
    std::atomic<int> made = 0;
    std::vector<std::pair<int, int>> served; // (work, office), in the order done
    {
        // A single office at a time, so `served` needs no lock: the pieces run one after the
        // other, and the test reads the list only after get() has returned for each.
        ConversionPool pool(1, [&](int) {
            ++made;
            return std::make_unique<PagesOffice>(m_conversions);
        });
        std::vector<std::future<void>> work;
        // One piece more than two offices may serve, so a third is needed for the last. `piece` is
        // captured by value because the loop goes on changing it, while made.load() is read when
        // the piece runs and so tells which office serves it.
        for (int piece = 0; piece < 2 * ConversionPool::workPerOffice + 1; ++piece)
            work.push_back(pool.submit([&, piece](Office &) { served.emplace_back(piece, made.load()); }));
        // get() waits, and throws again here whatever the piece threw.
        for (std::future<void> &done : work)
            done.get();
    }
    QCOMPARE(made.load(), 3);
    QCOMPARE(int(served.size()), 2 * ConversionPool::workPerOffice + 1);
    for (int piece = 0; piece < int(served.size()); ++piece) {
        QCOMPARE(served.at(piece).first, piece);
        // With a share of n pieces, pieces 0 to n - 1 belong to office 1, n to 2n - 1 to office 2,
        // and piece 2n to office 3.
        QCOMPARE(served.at(piece).second, piece / ConversionPool::workPerOffice + 1);
    }
}

void TestLetterWriter::buildStoppedMidwayInterrupts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("each");
    // The build that finds the run stopped (a share or a letter each).
    QTest::addColumn<int>("stoppedBuild");
    // Here the very first build is stopped; the other rows let one build finish, so the writer has
    // work in hand when it stops.
    QTest::newRow("one odt") << "odt" << false << 1;
    QTest::newRow("one pdf") << "pdf" << false << 2;
    QTest::newRow("each odt") << "odt" << true << 2;
    QTest::newRow("each pdf") << "pdf" << true << 2;
}

// A run asked to stop while a document is being built gets no document
// back: the writer stops as when asked between letters.
void TestLetterWriter::buildStoppedMidwayInterrupts()
{
    QFETCH(QString, format);
    QFETCH(bool, each);
    QFETCH(int, stoppedBuild);
    const QString work = m_dir.filePath(QStringLiteral("fermato-") + QTest::currentDataTag());
    QDir().mkpath(work);
    int builds = 0;
    LetterWriter writer(
        [&](QList<Recipient> &letters, TextDocument::Letters) -> std::unique_ptr<TextDocument> {
            // A null document is how a build tells the writer that it was stopped.
            return ++builds == stoppedBuild ? nullptr : build(letters);
        },
        [conversions = m_conversions](int) { return std::make_unique<PagesOffice>(conversions); }, 1, work);
    // One letter per share, so that builds can be counted letter by letter.
    writer.setShareSize(1, 1);
    const QList<Recipient> letters { letter("1", "Rossi"), letter("2", "Bianchi"), letter("3", "Verdi") };
    const QString out = work + QStringLiteral("/lettere.") + format;
    // Both targets are prepared for each row, though a row uses only one; the checks at the end
    // hold for the unused one as well.
    FolderSink sink(work + QStringLiteral("/cartella"), letters, format);
    QVERIFY(QDir().mkpath(work + QStringLiteral("/cartella")));
    bool interrupted = false;
    try {
        if (each)
            writer.writeEach(letters, format, sink);
        else
            writer.writeOne(letters, out);
    } catch (const LetterWriter::Interrupted &) {
        // Only Interrupted is caught: any other exception leaves the test function and fails it.
        interrupted = true;
    }
    QVERIFY(interrupted);
    // No build may be started after the one that was stopped.
    QCOMPARE(builds, stoppedBuild);
    QVERIFY(!QFileInfo::exists(out));
    // With the second build stopped, at most the first letter can have been written.
    QVERIFY(sink.written() < stoppedBuild);
}

// Provides a main() with QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestLetterWriter)
#include "tst_letter_writer.moc"
