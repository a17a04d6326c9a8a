/*
 * Checks that CreaPrototipo::run moves the main window out of sight while the field tree is open
 * and restores it afterwards. One test replaces the field tree with a callback that can throw, the
 * other opens the real Form1 with an office that is unavailable. Each starts from a visible window
 * that init has moved and resized.
 */
#include "designer/widgets/CreaPrototipo.h"
#include "designer/widgets/Form1.h"
#include "platform/office/OfficeError.h"
#include "platform/widgets/Twips.h"
#include "tests/support/office/FakeOffice.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <stdexcept>

class TestCreaPrototipo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mainWindowComesBack_data();
    void mainWindowComesBack();
    void withoutOffice();

private:
    std::unique_ptr<QWidget> m_mainWindow;
};

void TestCreaPrototipo::init()
{
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->move(120, 150);
    // The user has resized it since start-up.
    m_mainWindow->resize(300, 200);
    m_mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mainWindow.get()));
}

void TestCreaPrototipo::cleanup()
{
    m_mainWindow.reset();
}

void TestCreaPrototipo::mainWindowComesBack_data()
{
    // Selects what the callback throws: 0 nothing, 1 an OfficeError, 2 another standard exception.
    QTest::addColumn<int>("failure");
    QTest::newRow("field tree closed by the user") << 0;
    QTest::newRow("office failure while open") << 1;
    QTest::newRow("other failure while open") << 2;
}

void TestCreaPrototipo::mainWindowComesBack()
{
    QFETCH(int, failure);

    const QPoint topLeft = m_mainWindow->pos();
    const QRect screen = m_mainWindow->screen()->geometry();
    QRect whileOpen;
    bool visibleWhileOpen = false;
    // Run has to deal with both exceptions itself; if one escaped, the checks below would never be
    // reached.
    CreaPrototipo::run(m_mainWindow.get(), [&] {
        whileOpen = QRect(m_mainWindow->pos(), m_mainWindow->size());
        visibleWhileOpen = m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
        if (failure == 1)
            throw OfficeError(QStringLiteral("LibreOffice non risponde"));
        if (failure == 2)
            throw std::runtime_error("boom");
    });

    // Out of sight, neither hidden nor minimised, while the field tree is open.
    QCOMPARE(whileOpen.top(), screen.y() + screen.height());
    QCOMPARE(whileOpen.left(), topLeft.x());
    QCOMPARE(whileOpen.size(), QSize(0, 0));
    QVERIFY(visibleWhileOpen);

    // Back at its old top edge, at the start-up size.
    QCOMPARE(m_mainWindow->pos(), topLeft);
    // At 96 dpi a pixel is 15 twips, so this is 565 by 437; the user's 300 by 200 is not restored.
    QCOMPARE(m_mainWindow->size(), QSize(Twips::toPixels(8475), Twips::toPixels(6555)));
}

// The real field tree window opens empty and, when closed, brings the main
// window back.
void TestCreaPrototipo::withoutOffice()
{
    FakeOffice office;
    office.available = false;
    int treeNodes = -1;
    // Queued beforehand because run blocks while the window is open; the timer fires inside its
    // event loop.
    QTimer::singleShot(0, [&treeNodes] {
        auto *form1 = qobject_cast<Form1 *>(QApplication::activeModalWidget());
        if (!form1)
            return;
        treeNodes = form1->findChild<QTreeWidget *>()->topLevelItemCount();
        form1->close();
    });
    const QPoint topLeft = m_mainWindow->pos();
    CreaPrototipo::run(m_mainWindow.get(), office);

    // The initial -1 would remain if no Form1 had been found, so 0 proves that the tree was seen
    // empty.
    QCOMPARE(treeNodes, 0);
    QCOMPARE(m_mainWindow->pos(), topLeft);
    QCOMPARE(m_mainWindow->size(), QSize(565, 437));
}

QTEST_MAIN(TestCreaPrototipo)
#include "tst_creaprototipo.moc"
