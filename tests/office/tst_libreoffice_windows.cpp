#include "platform/office/LibreOffice.h"
#include "tests/office/OfficeProbe.h"
#include "tests/office/OfficeProcesses.h"
#include "tests/office/XWindows.h"
#include "tests/support/odf/OdfFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

const QStringList kOutput
    = { QStringLiteral("Prima riga"), QStringLiteral("Seconda riga"), QStringLiteral("Terza riga") };

// The visible window whose title starts with `title`, 0 when none.
unsigned long windowTitled(const QString &title)
{
    for (const XWindows::Window &window : XWindows::visible()) {
        if (window.title.startsWith(title))
            return window.id;
    }
    return 0;
}

// A dialog that belongs to `owner`, 0 when none is open.
unsigned long dialogOf(unsigned long owner)
{
    for (const XWindows::Window &window : XWindows::visible()) {
        if (window.transientFor == owner)
            return window.id;
    }
    return 0;
}

// The office's documents once there are `count` of them: a frame that is
// being opened or closed is not listed for a moment.
QList<OfficeProbe::Document> documentsOnceThereAre(OfficeProbe &probe, int count)
{
    const QDeadlineTimer deadline(10000);
    QList<OfficeProbe::Document> documents = probe.documents();
    while (documents.size() != count && !deadline.hasExpired()) {
        QTest::qWait(50);
        documents = probe.documents();
    }
    return documents;
}

// An unsaved document's title, in the office's own language (Italian where
// the user's locale is C, English where no Italian language pack is there).
bool isUntitled(const QString &title)
{
    return title.startsWith(QLatin1String("Senza nome")) || title.startsWith(QLatin1String("Untitled"));
}

} // namespace

// Runs a real LibreOffice that shows its windows on a private X server.
class TestLibreOfficeWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void showsOutputInFrontUntitledAndUnsaved();
    void designDocumentTakesTextAtUserCursor();
    void designDocumentSurroundsTheSelection();
    void documentsAreItalianA4();
    void closingModifiedDesignDocumentAsksToSave();
    void designDocumentClosedByUserRefusesText();
    void officeWithoutWindowsEndsWithPlicora();
    void officeShowingOutputOutlivesPlicoraUntilClosed();

private:
    QProcess m_xserver;
    std::unique_ptr<LibreOffice> m_office;
};

void TestLibreOfficeWindows::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    // Always a private server: the office's windows never land on the
    // developer's desktop.
    // It goes with us even when a failure ends the test early.
    m_xserver.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_xserver.start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset") });
    QVERIFY(m_xserver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xserver.canReadLine(), 20000);
    const QByteArray display = m_xserver.readLine().trimmed();
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QVERIFY(LibreOffice::canShowWindows());

    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

void TestLibreOfficeWindows::cleanupTestCase()
{
    m_office.reset();
    if (m_xserver.state() == QProcess::Running) {
        m_xserver.terminate();
        m_xserver.waitForFinished();
    }
}

void TestLibreOfficeWindows::showsOutputInFrontUntitledAndUnsaved()
{
    const QString output = LibreOffice::newShownDocumentPath();
    OdfFixture::letter(kOutput).write(output);
    m_office->showDocument(output);

    OfficeProbe probe(m_office->pipeName());
    const QList<OfficeProbe::Document> documents = documentsOnceThereAre(probe, 1);
    QCOMPARE(documents.size(), 1);
    const OfficeProbe::Document shown = documents.first();
    QVERIFY(shown.visible);
    QVERIFY(shown.modified);
    QVERIFY2(shown.url.isEmpty(), qPrintable(shown.url)); // Save asks for a name: our file stays as it is
    QVERIFY2(isUntitled(shown.title), qPrintable(shown.title));
    QCOMPARE(shown.text, kOutput.join(QLatin1Char('\n')));
    QCOMPARE(shown.paragraphAtCursor, kOutput.at(1));
    const unsigned long window = windowTitled(shown.title);
    QVERIFY(window != 0);

    // The user closes it by mistake: the office asks before anything is
    // discarded, and cancelling keeps the letters.
    XWindows::requestClose(window);
    QTRY_VERIFY_WITH_TIMEOUT(dialogOf(window) != 0, 10000);
    XWindows::requestClose(dialogOf(window));
    QTRY_COMPARE_WITH_TIMEOUT(dialogOf(window), 0ul, 10000);
    QCOMPARE(documentsOnceThereAre(probe, 1).size(), 1);
    QCOMPARE(probe.documents().first().text, kOutput.join(QLatin1Char('\n')));

    probe.markUnmodified(kOutput.join(QLatin1Char('\n')));
    XWindows::requestClose(window);
    QTRY_COMPARE_WITH_TIMEOUT(probe.documents().size(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
}

void TestLibreOfficeWindows::designDocumentTakesTextAtUserCursor()
{
    const std::unique_ptr<DesignDocument> document = m_office->createDesignDocument();
    QVERIFY(document->isAlive());
    QCOMPARE(document->text(), QString());
    document->insertAtCursor(QStringLiteral("Caro cliente, grazie."));

    OfficeProbe probe(m_office->pipeName());
    probe.placeCursor(QStringLiteral("Caro cliente, grazie."), 5);
    document->insertAtCursor(QStringLiteral("//RagioneSociale\\\\"));
    document->insertAtCursor(QStringLiteral(" "));
    QCOMPARE(document->text(), QStringLiteral("Caro //RagioneSociale\\\\ cliente, grazie."));

    const QList<OfficeProbe::Document> documents = documentsOnceThereAre(probe, 1);
    QCOMPARE(documents.size(), 1);
    QVERIFY(documents.first().visible);
    QVERIFY(windowTitled(documents.first().title) != 0);

    probe.markUnmodified(document->text());
    document->close();
    QTRY_VERIFY_WITH_TIMEOUT(!document->isAlive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
}

void TestLibreOfficeWindows::designDocumentSurroundsTheSelection()
{
    const std::unique_ptr<DesignDocument> document = m_office->createDesignDocument();
    const QString sentence = QStringLiteral("Tel. 1 fax 2 fine");
    document->insertAtCursor(sentence);
    OfficeProbe probe(m_office->pipeName());

    // "fax 2" selected: the pair goes around it, the cursor after the pair.
    probe.placeCursor(sentence, 7, 5);
    document->surroundSelection(QStringLiteral("<"), QStringLiteral(">"));
    document->insertAtCursor(QStringLiteral("!"));
    QCOMPARE(document->text(), QStringLiteral("Tel. 1 <fax 2>! fine"));

    // Nothing selected: the pair at the cursor, the cursor between the two.
    probe.placeCursor(document->text(), 0);
    document->surroundSelection(QStringLiteral("//SE tele2\\\\"), QStringLiteral("//FINE\\\\"));
    document->insertAtCursor(QStringLiteral("x"));
    QCOMPARE(document->text(), QStringLiteral("//SE tele2\\\\x//FINE\\\\Tel. 1 <fax 2>! fine"));

    probe.markUnmodified(document->text());
    document->close();
    QTRY_VERIFY_WITH_TIMEOUT(!document->isAlive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
}

void TestLibreOfficeWindows::documentsAreItalianA4()
{
    // Whatever the locale the tests run under (a fresh system has only C):
    // a new prototype and a shown letter are Italian text on A4.
    const std::unique_ptr<DesignDocument> document = m_office->createDesignDocument();
    OfficeProbe probe(m_office->pipeName());
    QCOMPARE(documentsOnceThereAre(probe, 1).size(), 1);
    const OfficeProbe::PageSetup prototype = probe.pageSetup(QString());
    QCOMPARE(prototype.locale, QStringLiteral("it-IT"));
    // A4, as the office rounds it through twips (Letter is 21590 × 27940).
    QVERIFY2(qAbs(prototype.width - 21000) <= 2, qPrintable(QString::number(prototype.width)));
    QVERIFY2(qAbs(prototype.height - 29700) <= 2, qPrintable(QString::number(prototype.height)));
    document->close();
    QTRY_VERIFY_WITH_TIMEOUT(!document->isAlive(), 10000);

    const QString output = LibreOffice::newShownDocumentPath();
    OdfFixture::letter(kOutput).write(output);
    m_office->showDocument(output);
    QCOMPARE(documentsOnceThereAre(probe, 1).size(), 1);
    QCOMPARE(probe.pageSetup(kOutput.join(QLatin1Char('\n'))).locale, QStringLiteral("it-IT"));
    probe.markUnmodified(kOutput.join(QLatin1Char('\n')));
    XWindows::requestClose(windowTitled(probe.documents().first().title));
    QTRY_COMPARE_WITH_TIMEOUT(probe.documents().size(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
}

void TestLibreOfficeWindows::closingModifiedDesignDocumentAsksToSave()
{
    const std::unique_ptr<DesignDocument> document = m_office->createDesignDocument();
    const QString letter = QStringLiteral("Un prototipo non ancora salvato.");
    document->insertAtCursor(letter);
    OfficeProbe probe(m_office->pipeName());
    QList<OfficeProbe::Document> documents = documentsOnceThereAre(probe, 1);
    QCOMPARE(documents.size(), 1);
    const unsigned long window = windowTitled(documents.first().title);
    QVERIFY(window != 0);

    // close() returns at once and the office asks the user.
    document->close();
    QTRY_VERIFY_WITH_TIMEOUT(dialogOf(window) != 0, 10000);
    QVERIFY(document->isAlive());

    // The user cancels: the document stays as it was.
    XWindows::requestClose(dialogOf(window));
    QTRY_COMPARE_WITH_TIMEOUT(dialogOf(window), 0ul, 10000);
    QVERIFY(document->isAlive());
    QCOMPARE(document->text(), letter);
    documents = documentsOnceThereAre(probe, 1);
    QCOMPARE(documents.size(), 1);
    QVERIFY(documents.first().modified);

    probe.markUnmodified(letter);
    document->close();
    QTRY_VERIFY_WITH_TIMEOUT(!document->isAlive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
}

void TestLibreOfficeWindows::designDocumentClosedByUserRefusesText()
{
    const std::unique_ptr<DesignDocument> document = m_office->createDesignDocument();
    {
        OfficeProbe probe(m_office->pipeName());
        const QList<OfficeProbe::Document> documents = documentsOnceThereAre(probe, 1);
        QCOMPARE(documents.size(), 1);
        XWindows::requestClose(windowTitled(documents.first().title));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!document->isAlive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(XWindows::visible().size(), 0, 10000);
    try {
        document->insertAtCursor(QStringLiteral("//Cap\\\\"));
        QFAIL("no OfficeError");
    } catch (const OfficeError &error) {
        QVERIFY2(error.description().contains(QStringLiteral("chiuso")), qPrintable(error.description()));
    }
    document->close(); // nothing left to close, and no error
}

void TestLibreOfficeWindows::officeWithoutWindowsEndsWithPlicora()
{
    // The user closed every window while Plicora ran: the office lingers,
    // invisible, until Plicora ends.
    const QString pipe = m_office->pipeName();
    QCOMPARE(processesMentioning(pipe), 2); // soffice and soffice.bin
    m_office.reset();
    QCOMPARE(processesMentioning(pipe), 0);
}

void TestLibreOfficeWindows::officeShowingOutputOutlivesPlicoraUntilClosed()
{
    m_office = std::make_unique<LibreOffice>();
    const QString output = LibreOffice::newShownDocumentPath();
    OdfFixture::letter(kOutput).write(output);
    m_office->showDocument(output);
    const auto office = static_cast<pid_t>(m_office->processId());
    QVERIFY(office > 0);
    const QString pipe = m_office->pipeName();
    QString title;
    {
        OfficeProbe probe(pipe);
        const QList<OfficeProbe::Document> documents = documentsOnceThereAre(probe, 1);
        QCOMPARE(documents.size(), 1);
        title = documents.first().title;
        // As if the user had saved it: closing it asks nothing.
        probe.markUnmodified(kOutput.join(QLatin1Char('\n')));
    }

    m_office.reset();
    bool ended = false;
    const auto hasEnded = [&ended, office] {
        ended = ended || waitpid(office, nullptr, WNOHANG) == office;
        return ended;
    };
    QVERIFY(!hasEnded());
    const unsigned long window = windowTitled(title);
    QVERIFY(window != 0);

    // The next Plicora starts an office of its own beside it, and shows
    // nothing it did not ask for.
    {
        LibreOffice next;
        next.convert(output, output + QStringLiteral(".pdf"));
        QVERIFY(next.processId() != office);
        QCOMPARE(XWindows::visible().size(), 1);
    }
    QVERIFY(!hasEnded());

    XWindows::requestClose(window);
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(pipe), 0, 5000);
}

QTEST_GUILESS_MAIN(TestLibreOfficeWindows)
#include "tst_libreoffice_windows.moc"
