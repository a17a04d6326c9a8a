/*
 * Drives LibreOffice through conversion, caching, refusal, failure and process lifetime, with real
 * files in one temporary folder. initTestCase() writes two letters as ODT and has the office turn
 * them into the doc, docx and rtf prototypes that later tests read. One office, m_office, is
 * shared from test to test in declaration order until stopsItsOfficeWhenDestroyed() releases it,
 * so a test that uses it has to be declared above that one. Tests that need a broken program, a
 * second office or one that ends make a local LibreOffice. Results are judged from outside: by
 * file contents, by leftover lock and .part files, and by counting processes that mention a pipe
 * name or profile folder.
 */
#include "platform/core/AppPaths.h"
#include "platform/office/LibreOffice.h"
#include "tests/office/OfficeProcesses.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/odf/OdfText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Field markers, accents, the euro sign, angle brackets and quotes have to survive every format
// unchanged. cachedConversionNeverLies() also looks for the "Spett.le" that opens the first
// paragraph, so the two must change together.
const QStringList kLetter = {
    QStringLiteral("Spett.le //RagioneSociale\\\\"),
    QStringLiteral("Via //Indirizzo\\\\ - //Cap\\\\ //citta\\\\"),
    QStringLiteral("Città, perché: àèìòù € & <tag> \"virgolette\""),
};

// One paragraph against the three of kLetter, so a stale conversion can never compare equal.
const QStringList kOtherLetter = { QStringLiteral("Gentile //RagioneSociale\\\\, un'altra lettera.") };

// A file that cannot be opened gives the same empty array as an empty file, so comparing two
// missing files would succeed.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here records the failure but returns only from this helper; the calling test
// goes on. The file is closed on return, so the caller can read the whole content back at once.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What LibreOffice leaves behind in a folder when it locks or half-writes.
QStringList leftovers(const QString &folder)
{
    // Lock files start with a dot, and entryList() leaves such names out unless QDir::Hidden is
    // given.
    return QDir(folder).entryList(
        { QStringLiteral(".~lock*"), QStringLiteral("*.part") }, QDir::Files | QDir::Hidden);
}

// Serves both as a path, to read the office's settings, and as the text to look for on command
// lines.
QString profileFolder()
{
    return AppPaths::cacheFolder() + QStringLiteral("/office-profile");
}

QString prototypeCacheFolder()
{
    return AppPaths::cacheFolder() + QStringLiteral("/prototypes");
}

int cachedPrototypes()
{
    return QDir(prototypeCacheFolder()).entryList(QDir::Files).size();
}

} // namespace

// Runs against a real, headless LibreOffice.
class TestLibreOffice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in declaration order, and calls a _data slot for the rows of the test
    // it is named after.
    void initTestCase();

    void convertsPrototypeOnce_data();
    void convertsPrototypeOnce();
    void readsOdtAsItIs();
    void convertsChangedPrototypeAfresh();
    void cachedConversionNeverLies_data();
    void cachedConversionNeverLies();
    void refusesWhatIsNotATextDocument_data();
    void refusesWhatIsNotATextDocument();

    void writesOutputFormats_data();
    void writesOutputFormats();
    void failedWriteLeavesTargetAsItWas_data();
    void failedWriteLeavesTargetAsItWas();

    void reportsOfficeThatCannotStart_data();
    void reportsOfficeThatCannotStart();
    void officeKilledMidCallFailsThatCallOnly();
    void cannotShowWithoutDisplay();
    void shownDocumentsGoAtNextStart();
    void secondPlicoraGetsAnOfficeOfItsOwn();
    void officesOfKilledPlicorasAreEnded();
    void stopsItsOfficeWhenDestroyed();
    void speaksItalianUnderTheCLocale();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Declared before m_office and therefore destroyed after it: the office is gone before the
    // folder it works in is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<LibreOffice> m_office;
};

void TestLibreOffice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();

    // Word and RTF prototypes made by the office itself: no binary fixtures.
    OdfFixture::letter(kLetter).write(path(QStringLiteral("letter.odt")));
    OdfFixture::letter(kOtherLetter).write(path(QStringLiteral("other.odt")));
    for (const char *suffix : { "doc", "docx", "rtf" })
        m_office->convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("letter.") + suffix));
    m_office->convert(path(QStringLiteral("other.odt")), path(QStringLiteral("other.docx")));
}

void TestLibreOffice::convertsPrototypeOnce_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Word 97") << "doc";
    QTest::newRow("Word 2007") << "docx";
    QTest::newRow("RTF") << "rtf";
}

// Converts with the shared office first, then asks a second object that has no working office for
// the same prototype. Bytes and modification time are taken beforehand, so any write to the
// prototype shows.
void TestLibreOffice::convertsPrototypeOnce()
{
    QFETCH(QString, suffix);
    const QString prototype = path(QStringLiteral("letter.") + suffix);
    const QByteArray before = bytesOf(prototype);
    const QDateTime modified = QFileInfo(prototype).lastModified();

    const QString odt = m_office->prototypeAsOdt(prototype);
    // The slash matters: without it, a sibling folder whose name merely begins with "prototypes"
    // would match as well.
    QVERIFY(odt.startsWith(prototypeCacheFolder() + QLatin1Char('/')));
    QCOMPARE(OdfText::paragraphs(odt), kLetter);

    // The prototype is left exactly as it was, and unlocked.
    QCOMPARE(bytesOf(prototype), before);
    QCOMPARE(QFileInfo(prototype).lastModified(), modified);
    QCOMPARE(leftovers(m_dir.path()), QStringList());

    // Asked again, the conversion comes from the cache: no office needed.
    LibreOffice withoutOffice;
    // A program that does not exist turns any attempt to start an office into an OfficeError, so a
    // result here can only come from the cache.
    withoutOffice.setProgram(path(QStringLiteral("no-such-soffice")));
    QCOMPARE(withoutOffice.prototypeAsOdt(prototype), odt);
    // An ID of 0 means that this object started no process.
    QCOMPARE(withoutOffice.processId(), 0);
}

// An ODT prototype is not converted or copied into the cache: the path returned is the user's own
// file, made absolute, and no office is needed for it.
void TestLibreOffice::readsOdtAsItIs()
{
    LibreOffice withoutOffice;
    withoutOffice.setProgram(path(QStringLiteral("no-such-soffice")));
    const QString odt = path(QStringLiteral("letter.odt"));
    QCOMPARE(withoutOffice.prototypeAsOdt(odt), QFileInfo(odt).absoluteFilePath());
}

void TestLibreOffice::convertsChangedPrototypeAfresh()
{
    const QString prototype = path(QStringLiteral("changing.docx"));
    QVERIFY(QFile::copy(path(QStringLiteral("letter.docx")), prototype));
    const QString first = m_office->prototypeAsOdt(prototype);
    QCOMPARE(OdfText::paragraphs(first), kLetter);

    // Overwritten in place: the path stays the same, so the path alone cannot identify a cached
    // conversion.
    writeBytes(prototype, bytesOf(path(QStringLiteral("other.docx"))));
    QFile file(prototype);
    // setFileTime() needs an open file, and ReadWrite opens it without truncating what was just
    // written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A minute ahead, so the new time differs from the old one even if copy and rewrite fall
    // within the same clock tick.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();

    const QString second = m_office->prototypeAsOdt(prototype);
    QVERIFY(second != first);
    QCOMPARE(OdfText::paragraphs(second), kOtherLetter);
    // The conversion of the earlier content is deleted, so a prototype that is edited often does
    // not pile up entries.
    QVERIFY(!QFile::exists(first));
}

void TestLibreOffice::cachedConversionNeverLies_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("same size and time, new text") << "edit";
    QTest::newRow("entry emptied") << "empty";
    QTest::newRow("entry cut short") << "truncate";
}

// The "edit" row changes the prototype behind an unchanged size and time; the other rows damage
// the cached ODT and leave the prototype alone. Either way the second call has to return correct
// text, which a check that the entry exists, or of size and time, would not achieve.
void TestLibreOffice::cachedConversionNeverLies()
{
    QFETCH(QString, change);
    // RTF is text: one letter changes, nothing else.
    const QString prototype = path(QStringLiteral("cached-%1.rtf").arg(change));
    QVERIFY(QFile::copy(path(QStringLiteral("letter.rtf")), prototype));
    const QDateTime modified = QFileInfo(prototype).lastModified();
    const QString first = m_office->prototypeAsOdt(prototype);
    QCOMPARE(OdfText::paragraphs(first), kLetter);

    QStringList expected = kLetter;
    if (change == QLatin1String("edit")) {
        QByteArray bytes = bytesOf(prototype);
        const qsizetype at = bytes.indexOf("Spett.le");
        QVERIFY(at >= 0);
        // One byte replaces one byte, so the size stays equal: "Spett.le" becomes "Zpett.le", and
        // the expected first paragraph changes in the same place.
        bytes[at] = 'Z';
        writeBytes(prototype, bytes);
        QFile file(prototype);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Rewriting the file gave it a new modification time; this puts the old one back.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        // Without this check, a file system that rounds times would quietly turn the row into an
        // ordinary changed file.
        QCOMPARE(QFileInfo(prototype).lastModified(), modified);
        expected[0][0] = QLatin1Char('Z');
    } else {
        const QByteArray entry = bytesOf(first);
        // Half an entry still exists and has content: one of 9000 bytes would keep its first 4500.
        writeBytes(first, change == QLatin1String("empty") ? QByteArray() : entry.left(entry.size() / 2));
    }

    const QString second = m_office->prototypeAsOdt(prototype);
    QCOMPARE(OdfText::paragraphs(second), expected);
    QCOMPARE(leftovers(prototypeCacheFolder()), QStringList());
}

void TestLibreOffice::refusesWhatIsNotATextDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QByteArray binary(4096, '\0');
    // Repeatable garbage, the same on every run: the bytes start 0, 138, 25 and repeat after 251.
    // The largest product, 4095 * 7919, is about 32 million and fits an int.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) % 251);
    // initTestCase() has already run when Qt Test asks for these rows, so letter.docx exists.
    const QByteArray docx = bytesOf(path(QStringLiteral("letter.docx")));

    QTest::newRow("missing") << "missing.docx" << QByteArray() << "non esiste";
    QTest::newRow("folder") << "folder.doc" << QByteArray() << "è una cartella";
    QTest::newRow("empty") << "empty.docx" << QByteArray("") << "";
    QTest::newRow("binary garbage") << "garbage.doc" << binary << "";
    QTest::newRow("plain text") << "text.doc" << QByteArray("Not a Word document at all.\n") << "";
    // A docx is a ZIP archive, whose directory sits at the end; the first half starts like a valid
    // file but lacks it.
    QTest::newRow("truncated") << "truncated.docx" << docx.left(docx.size() / 2) << "";
    QTest::newRow("spreadsheet") << "table.csv" << QByteArray("a;b;c\n1;2;3\n4;5;6\n") << "";
    QTest::newRow("web page saved as .doc")
        << "page.doc" << QByteArray("<html><body><p>Spett.le</p></body></html>") << "pagina web";
}

// Besides the error itself, each row checks that the message names the file and that the refusal
// leaves no cache entry, lock or partial file.
void TestLibreOffice::refusesWhatIsNotATextDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString prototype = path(name);
    // The folder row makes a folder of that name. A null content writes nothing, which is how the
    // "missing" row keeps its path absent.
    if (name.startsWith(QLatin1String("folder")))
        QVERIFY(QDir().mkpath(prototype));
    else if (!content.isNull())
        writeBytes(prototype, content);
    const int cachedBefore = cachedPrototypes();

    try {
        m_office->prototypeAsOdt(prototype);
        // QFAIL records the failure and returns; it is reached only if the call above did not
        // throw.
        QFAIL("no OfficeError");
    } catch (const OfficeError &error) {
        QVERIFY2(error.description().contains(name), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
    QCOMPARE(cachedPrototypes(), cachedBefore);
    QCOMPARE(leftovers(m_dir.path()), QStringList());
    QCOMPARE(leftovers(prototypeCacheFolder()), QStringList());
    // Between them the two calls clear up every row: remove() does nothing to a folder and rmdir()
    // nothing to a file, and their results are ignored.
    QFile::remove(prototype);
    QDir().rmdir(prototype);
}

void TestLibreOffice::writesOutputFormats_data()
{
    QTest::addColumn<QString>("suffix");
    // "PK" only proves a ZIP container, which docx and odt share, so the test looks further into
    // those two.
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("pdf") << "pdf" << QByteArray("%PDF-");
    QTest::newRow("docx") << "docx" << QByteArray("PK");
    QTest::newRow("odt") << "odt" << QByteArray("PK");
}

// The umask is fixed so that the permission check at the end has a known base: 0666 without 022 is
// 0644, readable by the group. A file kept at a temporary file's 0600 would fail. The umask
// belongs to the whole process and stays set for later tests.
void TestLibreOffice::writesOutputFormats()
{
    ::umask(022);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, magic);
    const QString source = path(QStringLiteral("letter.odt"));
    const QString output = path(QStringLiteral("output.") + suffix);
    // The target already exists, so the conversion has to replace it and not merely create it.
    writeBytes(output, "an older output");

    m_office->convert(source, output);
    QVERIFY(bytesOf(output).startsWith(magic));
    // ODT to ODT has to be an exact copy, byte for byte; an export by the office would rewrite the
    // archive.
    if (suffix == QLatin1String("odt"))
        QCOMPARE(bytesOf(output), bytesOf(source));
    // Reads the new docx back as a prototype, which proves its text and not just its container.
    if (suffix == QLatin1String("docx"))
        QCOMPARE(OdfText::paragraphs(m_office->prototypeAsOdt(output)), kLetter);
    QCOMPARE(leftovers(m_dir.path()), QStringList());
    // The output is the user's file, readable like any other they create.
    QVERIFY(QFileInfo(output).permissions() & QFileDevice::ReadGroup);
}

void TestLibreOffice::failedWriteLeavesTargetAsItWas_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("unknown format") << "letter.odt"
                                    << "output.xyz";
    QTest::newRow("missing source") << "missing.odt"
                                    << "kept.pdf";
    QTest::newRow("damaged source") << "damaged.odt"
                                    << "kept.docx";
}

void TestLibreOffice::failedWriteLeavesTargetAsItWas()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    // The first 300 bytes of an ODT, enough to begin a ZIP archive but not to complete one.
    writeBytes(path(QStringLiteral("damaged.odt")), bytesOf(path(QStringLiteral("letter.odt"))).left(300));
    // The output's name decides the case: "kept.pdf" and "kept.docx" exist beforehand and must
    // keep their content, while "output.xyz" must not appear at all.
    const bool existed = output.startsWith(QLatin1String("kept"));
    if (existed)
        writeBytes(path(output), "the previous output");

    QVERIFY_THROWS_EXCEPTION(OfficeError, m_office->convert(path(source), path(output)));
    if (existed)
        QCOMPARE(bytesOf(path(output)), QByteArray("the previous output"));
    else
        QVERIFY(!QFile::exists(path(output)));
    QCOMPARE(leftovers(m_dir.path()), QStringList());
}

void TestLibreOffice::reportsOfficeThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not installed") << path(QStringLiteral("no-such-soffice")) << "non è installato";
    // The Unix command false starts successfully and exits at once, unlike a program that cannot
    // be found.
    QTest::newRow("ends at once") << "false"
                                  << "si è chiuso durante l'avvio";
}

void TestLibreOffice::reportsOfficeThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    LibreOffice office;
    office.setProgram(program);
    // Stands outside the try: a failed background start must not throw here, but surface in the
    // calls that follow.
    office.startInBackground();
    // Every call reports it, the first one after the background start too.
    for (int call = 0; call < 2; ++call) {
        try {
            office.convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("never.pdf")));
            QFAIL("no OfficeError");
        } catch (const OfficeError &error) {
            QVERIFY2(error.description().contains(expected), qPrintable(error.description()));
        }
    }
    QVERIFY(!QFile::exists(path(QStringLiteral("never.pdf"))));
}

void TestLibreOffice::officeKilledMidCallFailsThatCallOnly()
{
    // Long enough that the kill lands in the middle of reading it.
    QStringList pages;
    // 34 characters 12 times make 408 per paragraph, and 20000 paragraphs over 8 million
    // characters.
    const QString text = QStringLiteral("Testo di una lettera molto lunga. ").repeated(12);
    for (int i = 0; i < 20000; ++i)
        pages << QStringLiteral("Paragrafo %1: ").arg(i) + text;
    OdfFixture::letter(pages).write(path(QStringLiteral("long.odt")));
    // A short conversion first, so the office is up and its process ID known; the delay before the
    // kill is then spent on the long document and not on starting.
    m_office->convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("warm.pdf")));
    const qint64 office = m_office->processId();
    QVERIFY(office > 0);

    // convert() blocks this thread, so the kill comes from another. The negated ID signals the
    // whole process group, which takes the launcher and its child together.
    std::thread killer([office] {
        std::this_thread::sleep_for(300ms);
        ::kill(-static_cast<pid_t>(office), SIGKILL);
    });
    try {
        m_office->convert(path(QStringLiteral("long.odt")), path(QStringLiteral("long.pdf")));
        killer.join();
        QFAIL("no OfficeError");
    } catch (const OfficeError &error) {
        // Joined on both paths before a macro can return: destroying a thread that is still
        // joinable ends the whole test program.
        killer.join();
        QVERIFY2(error.description().contains(QStringLiteral("LibreOffice si è chiuso inaspettatamente")),
            qPrintable(error.description()));
    }
    QVERIFY(!QFile::exists(path(QStringLiteral("long.pdf"))));
    QCOMPARE(leftovers(m_dir.path()), QStringList());

    // The next call starts a new office.
    m_office->convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("after.pdf")));
    QVERIFY(bytesOf(path(QStringLiteral("after.pdf"))).startsWith("%PDF-"));
    QVERIFY(m_office->processId() != office);
}

// Needs to run in an environment without a display; nothing in the test clears one.
void TestLibreOffice::cannotShowWithoutDisplay()
{
    QVERIFY(!LibreOffice::canShowWindows());
    QVERIFY_THROWS_EXCEPTION(OfficeError, m_office->showDocument(path(QStringLiteral("letter.odt"))));
    QVERIFY_THROWS_EXCEPTION(OfficeError, m_office->createDesignDocument());
}

void TestLibreOffice::shownDocumentsGoAtNextStart()
{
    // Both paths are asked for before either file exists, so they must differ without the help of
    // a file already on disk.
    const QString first = LibreOffice::newShownDocumentPath();
    const QString second = LibreOffice::newShownDocumentPath();
    QVERIFY(first != second);
    QVERIFY(first.startsWith(AppPaths::cacheFolder()));
    writeBytes(first, "shown");
    writeBytes(second, "shown");
    LibreOffice::removeOldShownDocuments();
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
}

void TestLibreOffice::secondPlicoraGetsAnOfficeOfItsOwn()
{
    m_office->convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("first.pdf")));
    const QString firstPipe = m_office->pipeName();
    QCOMPARE(processesMentioning(firstPipe), 2); // soffice and soffice.bin
    QString secondPipe;
    {
        // Destroyed at the end of the block. The count of 0 that follows is taken without waiting,
        // so the destructor may return only once both processes are gone.
        LibreOffice second;
        second.convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("second.pdf")));
        secondPipe = second.pipeName();
        QVERIFY(second.processId() != m_office->processId());
        QCOMPARE(processesMentioning(secondPipe), 2);
    }
    // Ending the second one leaves the first one's office alone.
    QCOMPARE(processesMentioning(secondPipe), 0);
    QCOMPARE(processesMentioning(firstPipe), 2);
    m_office->convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("third.pdf")));
    QVERIFY(bytesOf(path(QStringLiteral("third.pdf"))).startsWith("%PDF-"));
}

void TestLibreOffice::officesOfKilledPlicorasAreEnded()
{
    // As many killed Plicoras as there are profiles: each office ends with
    // the program that started it, leaving its profile free for the next.
    QStringList leftOffices;
    for (int run = 0; run < 8; ++run) {
        // SIGKILL gives the holder no chance to run a destructor, so its office has to end by some
        // other means than the normal shutdown.
        QProcess holder;
        holder.start(QStringLiteral(OFFICE_HOLDER),
            { path(QStringLiteral("letter.odt")), path(QStringLiteral("held-%1.pdf").arg(run)) });
        QVERIFY(holder.waitForStarted());
        // Also stops waiting when the holder exits early; the check on the pipe name then fails
        // with the holder's own error output.
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning, 60000);
        const QString pipe = QString::fromUtf8(holder.readLine()).trimmed();
        QVERIFY2(pipe.startsWith(QStringLiteral("plicora-")),
            qPrintable(QString::fromUtf8(holder.readAllStandardError())));
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        // Polls, unlike the checks after a destructor, because nobody waits for this office to
        // end.
        QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(pipe), 0, 10000);
        leftOffices << pipe;
    }

    QElapsedTimer clock;
    clock.start();
    LibreOffice next;
    next.convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("after-killed.pdf")));
    // Only reports the time; no limit is checked.
    qInfo("first conversion after eight killed runs: %lld ms", clock.elapsed());
    QVERIFY(bytesOf(path(QStringLiteral("after-killed.pdf"))).startsWith("%PDF-"));
    QCOMPARE(processesMentioning(leftOffices.last()), 0);
    // The office of the running Plicora is never touched.
    QCOMPARE(processesMentioning(m_office->pipeName()), 2);
}

void TestLibreOffice::stopsItsOfficeWhenDestroyed()
{
    // Read before the reset, since the name is still needed once the object is gone.
    const QString pipe = m_office->pipeName();
    QCOMPARE(processesMentioning(pipe), 2);
    m_office.reset();
    QCOMPARE(processesMentioning(pipe), 0);

    // Also while it is still starting.
    const int before = processesMentioning(profileFolder());
    {
        LibreOffice office;
        office.startInBackground();
        // Time for the processes to appear, so that the destructor meets an office in the middle
        // of its start.
        std::this_thread::sleep_for(500ms);
    }
    // Compared with the earlier count and not with 0, so that an office already running on such a
    // folder does not matter.
    QCOMPARE(processesMentioning(profileFolder()), before);
}

void TestLibreOffice::speaksItalianUnderTheCLocale()
{
    if (!QFile::exists(QStringLiteral("/usr/lib/libreoffice/share/registry/Langpack-it.xcd")))
        QSKIP("libreoffice-l10n-it is not installed");
    // qgetenv() alone cannot tell an unset variable from an empty one, and the two are restored
    // differently.
    const bool hadAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray savedAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C");
    {
        // Started after LC_ALL is set, so the process inherits it, and scoped so that it has ended
        // before its profile is read.
        LibreOffice office;
        office.convert(path(QStringLiteral("letter.odt")), path(QStringLiteral("italian.pdf")));
    }
    // Restored before the check below, which returns from the test when it fails.
    if (hadAll)
        qputenv("LC_ALL", savedAll);
    else
        qunsetenv("LC_ALL");
    // The office writes the UI language it chose into its profile when it ends.
    const QByteArray settings = bytesOf(profileFolder() + QStringLiteral("/user/registrymodifications.xcu"));
    // The closing tag makes the match exact: a value of "it-IT" would not pass for "it".
    QVERIFY(settings.contains(
        R"(<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>it</value>)"));
}

// Guiless gives a QCoreApplication, so the tests themselves need no display.
QTEST_GUILESS_MAIN(TestLibreOffice)
#include "tst_libreoffice.moc"
