/*
 * Drives the field tree window against a real LibreOffice Writer whose windows appear on a private
 * Xvfb server. SpyOffice passes calls on to the shared office and remembers the design document,
 * so a test can write in it, while OfficeProbe and XWindows look at the result from outside. The X
 * server must be running before QApplication and the office start, and must outlast both.
 */
#include "designer/widgets/Form1.h"
#include "platform/office/LibreOffice.h"
#include "tests/office/OfficeProbe.h"
#include "tests/office/XWindows.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The real office, remembering the design document it handed to the field
// tree window, so the test can write in it as the user would.
class SpyOffice : public Office
{
public:
    explicit SpyOffice(Office &office)
        : m_office(office)
    {
    }
    void startInBackground() override { m_office.startInBackground(); }
    QString prototypeAsOdt(const QString &path) override { return m_office.prototypeAsOdt(path); }
    void showDocument(const QString &odtPath) override { m_office.showDocument(odtPath); }
    void convert(const QString &odtPath, const QString &outPath) override
    {
        m_office.convert(odtPath, outPath);
    }
    std::unique_ptr<DesignDocument> createDesignDocument() override
    {
        std::unique_ptr<DesignDocument> document = m_office.createDesignDocument();
        // Noted before ownership passes to the caller; this pointer does not keep the document
        // alive.
        designDocument = document.get();
        return document;
    }
    void logFailure(const QString &reason) override { m_office.logFailure(reason); }

    DesignDocument *designDocument = nullptr; // valid while the window holds it

private:
    Office &m_office;
};

// A private X server for the office's windows and ours, so nothing lands on
// the developer's desktop. Started before the application picks its platform.
class PrivateXServer
{
public:
    // Xvfb picks a free display itself and writes its number to the pipe. If anything fails on the
    // way, the environment is left as it was.
    PrivateXServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int displayPipe[2];
        if (xvfb.isEmpty() || pipe(displayPipe) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(displayPipe[0]);
            const QByteArray program = xvfb.toLocal8Bit();
            const QByteArray fd = QByteArray::number(displayPipe[1]);
            execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            // Reached only if execl failed. _exit ends the child without running exit handlers or
            // flushing buffers it shares with the parent.
            _exit(127);
        }
        // With the parent's copy of the write end closed, the read reports end of file as soon as
        // Xvfb dies, instead of waiting for the timeout.
        close(displayPipe[1]);
        QByteArray display;
        pollfd ready { displayPipe[0], POLLIN, 0 };
        char c;
        // Collects digits up to the line feed, so "99\n" becomes DISPLAY ":99". The limit of 20
        // seconds applies to each byte.
        while (m_pid > 0 && poll(&ready, 1, 20000) == 1 && read(displayPipe[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(displayPipe[0]);
        if (display.isEmpty())
            return;
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    ~PrivateXServer()
    {
        // The test also protects against -1, which kill would take as every process it may signal.
        // Waiting afterwards leaves no zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// Gives null when the text is missing or occurs more than once, so a test never clicks on an
// ambiguous node.
QTreeWidgetItem *nodeWithText(const Form1 &form, const QString &text)
{
    const auto found
        = form.findChild<QTreeWidget *>()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

void doubleClickNode(const Form1 &form, QTreeWidgetItem *item)
{
    QTreeWidget *tree = form.findChild<QTreeWidget *>();
    // Scrolling comes first because the item's rectangle is relative to the viewport and may lie
    // outside it. The clicks go to the viewport for the same reason.
    tree->scrollToItem(item);
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
}

// Compares only the beginning, as the office may add its own name to the title. 0 means that no
// such window is visible.
unsigned long windowTitled(const QString &title)
{
    for (const XWindows::Window &window : XWindows::visible())
        if (window.title.startsWith(title))
            return window.id;
    return 0;
}

unsigned long dialogOf(unsigned long owner)
{
    for (const XWindows::Window &window : XWindows::visible())
        if (window.transientFor == owner)
            return window.id;
    return 0;
}

} // namespace

// The field tree window with a real LibreOffice Writer on a private X server.
class TestDesignerOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void markerTypedAtTheUsersCursor();
    void modifiedDocumentIsNotDiscarded();

private:
    std::unique_ptr<LibreOffice> m_office;
};

void TestDesignerOffice::initTestCase()
{
    if (!LibreOffice::canShowWindows())
        QSKIP("No X server for the office's windows (Xvfb missing)");
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

void TestDesignerOffice::cleanupTestCase()
{
    // Releases the office while the X server in main is still running.
    m_office.reset();
}

void TestDesignerOffice::markerTypedAtTheUsersCursor()
{
    SpyOffice office(*m_office);
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(office.designDocument);
    OfficeProbe probe(m_office->pipeName());
    QCOMPARE(probe.documents().size(), 1);
    QVERIFY(probe.documents().first().visible);

    const QString sentence = QStringLiteral("La ditta ha sede a  da molti anni.");
    office.designDocument->insertAtCursor(sentence);
    // Puts the cursor between the two blanks: the first has index 18, so the position is 19 and
    // the marker ends up with a blank on either side.
    probe.placeCursor(sentence, sentence.indexOf(QStringLiteral("  ")) + 1);
    doubleClickNode(form, nodeWithText(form, QStringLiteral("Citta")));
    QCOMPARE(office.designDocument->text(), QStringLiteral("La ditta ha sede a //citta\\\\ da molti anni."));

    // The group types nothing.
    doubleClickNode(form, nodeWithText(form, QStringLiteral("Attrezzature del cliente")));
    QCOMPARE(office.designDocument->text(), QStringLiteral("La ditta ha sede a //citta\\\\ da molti anni."));

    // Saved by the user: closing the window closes the document silently.
    probe.markUnmodified(office.designDocument->text());
    QVERIFY(form.close());
    // The office is a separate process, so the document's disappearance has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(probe.documents().size(), 0, 10000);
}

void TestDesignerOffice::modifiedDocumentIsNotDiscarded()
{
    const QString letter = QStringLiteral("Un prototipo non ancora salvato.");
    SpyOffice office(*m_office);
    {
        // The inner block destroys the window before the checks. From then on
        // office.designDocument must not be used, and the text is read through the probe.
        Form1 form(office);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        office.designDocument->insertAtCursor(letter);
        QVERIFY(form.close());
    }
    OfficeProbe probe(m_office->pipeName());
    QCOMPARE(probe.documents().size(), 1);
    const OfficeProbe::Document kept = probe.documents().first();
    QCOMPARE(kept.text, letter);
    QVERIFY(kept.modified);

    // Writer asks whether to save it; the user cancels and goes on writing.
    const unsigned long window = windowTitled(kept.title);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(dialogOf(window) != 0, 10000);
    XWindows::requestClose(dialogOf(window));
    // The dialog must be gone before the document is checked, otherwise the answer might not have
    // taken effect yet.
    QTRY_COMPARE_WITH_TIMEOUT(dialogOf(window), 0ul, 10000);
    QCOMPARE(probe.documents().size(), 1);
    QCOMPARE(probe.documents().first().text, letter);

    // Saved, then closed by the user.
    probe.markUnmodified(letter);
    XWindows::requestClose(window);
    QTRY_COMPARE_WITH_TIMEOUT(probe.documents().size(), 0, 10000);
}

int main(int argc, char **argv)
{
    // Declared first because QApplication reads DISPLAY and the platform name as it starts.
    // Destruction runs in reverse, so the server stops last.
    PrivateXServer xserver;
    QApplication app(argc, argv);
    TestDesignerOffice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_designer_office.moc"
