/*
 * Drives the field list window and its instructions window through Qt Test, with a FakeOffice in
 * place of a real word processor. A typical test builds the fake, passes it to Form1, shows the
 * window, sends mouse or key input to its tree or button, and then reads what the fake recorded in
 * inserted, surrounded or events. The fake is declared before the form, so it is destroyed after
 * it and can still be read once the form has gone. Tests that click wait for the window to be
 * exposed first, because item positions are taken from the laid-out tree.
 */
#include "designer/widgets/FieldTree.h"
#include "designer/widgets/Form1.h"
#include "designer/widgets/FormInfo.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"
#include "tests/support/office/FakeOffice.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

namespace {

// The tree is reached by its object name, so renaming the widget in the form makes this return
// null and the callers, which don't check, crash rather than fail.
QTreeWidget *treeOf(const Form1 &form)
{
    return form.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
}

QToolButton *buttonOf(const Form1 &form)
{
    return form.findChild<QToolButton *>(QStringLiteral("Command1"));
}

// Reads the key from the item's data under FieldTree::KeyRole, apart from the text shown. The two
// differ in most rows, for example key "tele2" under the text "Tel 2/Fax".
QString keyOf(const QTreeWidgetItem *item)
{
    return item->data(0, FieldTree::KeyRole).toString();
}

// Walks the tree in pre-order, a node before its children, and takes in collapsed branches too.
// The position column of node_data() is an index into this list.
QList<QTreeWidgetItem *> allNodes(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes << *it;
    return nodes;
}

// Returns a node only when its text is unique in the whole tree. No match and several matches both
// give null, so a caller's QVERIFY on the result also catches duplicate texts.
QTreeWidgetItem *nodeWithText(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

// The item must be showing, so callers expand its ancestors first: a node inside a closed branch
// has no rectangle to click. Scrolling comes before the rectangle is read, because scrolling moves
// the item within the viewport.
void doubleClickNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    const QPoint centre = tree->visualItemRect(item).center();
    // As the window system delivers it: a click, then the second press.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
}

// Hands the event straight to the widget, so the result doesn't depend on where the real pointer
// is. No button is held, which makes it a plain hover and not a drag.
void moveMouse(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(
        QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Sets the window's outer size, caption and borders included.
void resizeOuter(QWidget *window, const QSize &outer)
{
    // resize() sets the size inside the frame, so the frame's share is taken off first. With a
    // frame 2 wide and 30 high, an outer size of 400 x 600 would become resize(398, 570).
    const QSize frame = window->frameGeometry().size() - window->size();
    window->resize(outer - frame);
}

QImage imageOf(const QIcon &icon)
{
    // Brings the icon to one fixed size and pixel format before it is compared, since two QImages
    // of different formats don't compare equal even when they look the same.
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A copy of what the instructions window showed. It holds values and no widget pointers, as the
// window is closed before the test compares anything.
struct InfoShown
{
    QString caption;
    bool modalToolWindow = false;
    QMap<QString, QString> labels;
    bool label3OnTwoLines = false;
    QMap<QString, QRect> pictureRects;
    QMap<QString, QImage> pictures;
};

// Opens the instructions with a click on the book and reads them while they
// are shown modally.
InfoShown openInstructions(const Form1 &form)
{
    // The timer has to be queued before the click: the click doesn't return while the modal window
    // is up, so the reading happens inside that window's own event loop. If no FormInfo is active
    // by then, the fields keep their defaults and the comparisons in instructions() fail.
    InfoShown shown;
    QTimer::singleShot(0, [&shown] {
        auto *info = qobject_cast<FormInfo *>(QApplication::activeModalWidget());
        if (!info)
            return;
        shown.caption = info->windowTitle();
        // Qt::Tool shares bits with other window types, so the type bits are masked out and
        // compared as a whole. A plain test with & would also be true for a dialog.
        shown.modalToolWindow = info->isModal() && (info->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
        for (const QLabel *label : info->findChildren<QLabel *>()) {
            // A label with a pixmap counts as a picture and any other as a text, so each label
            // lands in exactly one of the two groups of maps.
            if (label->pixmap().isNull()) {
                shown.labels.insert(label->objectName(), label->text());
            } else {
                shown.pictureRects.insert(label->objectName(), label->geometry());
                shown.pictures.insert(label->objectName(), label->pixmap().toImage());
            }
        }
        const QLabel *label3 = info->findChild<QLabel *>(QStringLiteral("Label3"));
        // At a width of 10000 pixels the text has no need to wrap, so a height of two lines can
        // only come from the line break written in the text itself.
        shown.label3OnTwoLines = label3->heightForWidth(10000) >= 2 * label3->fontMetrics().lineSpacing();
        // Ends the modal loop. Without it the mouseClick() below would never return and the test
        // would hang.
        info->close();
    });
    QTest::mouseClick(buttonOf(form), Qt::LeftButton);
    return shown;
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void node_data();
    void node();
    void expansion();
    void doubleClick_data();
    void doubleClick();
    void blockEntries_data();
    void blockEntries();
    void buttonKeptInFront_data();
    void buttonKeptInFront();
    void layout_data();
    void layout();
    void minimisedThenRestored();
    void instructions();
    void closingClosesTheDocument();
    void escapeDoesNotClose();
    void withoutOffice();
    void afterUserClosedWriter();
};

void TestForm1::window()
{
    FakeOffice office;
    Form1 form(office);
    QCOMPARE(form.windowTitle(), QStringLiteral("Doppio Click sul Nome del Campo"));
    // Twips are fifteenths of a pixel here: 4065 x 7050 twips come to 271 x 470 pixels, at 80, 61
    // on the screen.
    QCOMPARE(form.geometry(), Twips::rect(1200, 915, 4065, 7050));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(imageOf(form.windowIcon()), Pictures::treeImage(2).toImage());
    QCOMPARE(buttonOf(form)->geometry(), Twips::rect(2880, 120, 900, 675));
    // Building the form is enough to create the document; the window has not been shown at this
    // point.
    QCOMPARE(office.documentsCreated, 1);

    QFont font = treeOf(form)->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSizeF(), 8.25);
    QVERIFY(font.bold());
    QVERIFY(!treeOf(form)->isSortingEnabled());
}

void TestForm1::node_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("parentKey");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("picture");

    const struct
    {
        const char *parent, *key, *text;
        int picture;
    } nodes[] = {
        { "", "father", "Cliente", 2 },
        { "father", "ID", "Identificativo", 1 },
        { "father", "CodCLi", "Codice Personale", 1 },
        { "father", "RagioneSociale", "Ragione Sociale", 1 },
        { "father", "Auto_", "Attrezzature del cliente", 4 },
        { "Auto_", "Attrezzatura_Modello", "Modello Attrezzatura", 3 },
        { "Auto_", "Attrezzatura_Dati", "Dati Attrezz.", 3 },
        { "Auto_", "Attrezzatura_Codice", "Codice Attrezz.", 3 },
        { "Auto_", "Attrezzatura_Note", "Note Attrezz.", 3 },
        { "Auto_", "Attrezzatura_DataProssimaManutenzione", "Data Scadenza Manutenzione", 3 },
        { "father", "Indirizzo", "Indirizzo", 1 },
        { "father", "citta", "Citta", 1 },
        { "father", "Provincia", "Provincia", 1 },
        { "father", "Cap", "Cap", 1 },
        { "father", "PartitaIva", "Partita Iva", 1 },
        { "father", "codicefiscale", "Codice Fiscale", 1 },
        { "father", "tele1", "Telefono", 1 },
        { "father", "tele2", "Tel 2/Fax", 1 },
        { "father", "cellu", "Cellulare", 1 },
        { "father", "Email", "EMAIL", 1 },
        { "father", "NoteCliente", "Note sul Cliente", 1 },
    };
    // The row name counts from 1 and the position from 0, so row "1 father" checks nodes.at(0).
    int position = 0;
    for (const auto &n : nodes) {
        QTest::addRow("%d %s", position + 1, n.key)
            << position << QString::fromLatin1(n.parent) << QString::fromLatin1(n.key)
            << QString::fromUtf8(n.text) << n.picture;
        ++position;
    }
}

// The nodes in the order they were added: each one the last child of its
// parent, so the tree's pre-order is the adding order.
void TestForm1::node()
{
    QFETCH(int, position);
    QFETCH(QString, parentKey);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, picture);

    FakeOffice office;
    Form1 form(office);
    const QList<QTreeWidgetItem *> nodes = allNodes(treeOf(form));
    // The fields, then "SE ... FINE": its two groups, each listing the 19 fields.
    QCOMPARE(nodes.size(), 21 + 3 + 2 * 19);
    const QTreeWidgetItem *node = nodes.at(position);
    QCOMPARE(keyOf(node), key);
    QCOMPARE(node->text(0), text);
    // A top-level node has no parent, which compares as an empty key, the way the root's row gives
    // it.
    QCOMPARE(node->parent() ? keyOf(node->parent()) : QString(), parentKey);
    QVERIFY(!node->icon(0).isNull());
    QCOMPARE(imageOf(node->icon(0)), Pictures::treeImage(picture).toImage());
}

void TestForm1::expansion()
{
    FakeOffice office;
    Form1 form(office);
    QTreeWidget *tree = treeOf(form);
    QCOMPARE(tree->topLevelItemCount(), 2);

    // What the user sees under "Cliente": the equipment group closed.
    QStringList visible;
    // itemBelow() follows what is displayed and skips closed branches. That is why the five
    // equipment fields and the two groups under "SE ... FINE" are missing from the 17 texts
    // expected.
    for (QTreeWidgetItem *item = tree->topLevelItem(0); item; item = tree->itemBelow(item))
        visible << item->text(0);
    QCOMPARE(visible,
        QStringList(
            { "Cliente", "Identificativo", "Codice Personale", "Ragione Sociale", "Attrezzature del cliente",
                "Indirizzo", "Citta", "Provincia", "Cap", "Partita Iva", "Codice Fiscale", "Telefono",
                "Tel 2/Fax", "Cellulare", "EMAIL", "Note sul Cliente", "SE ... FINE" }));
}

void TestForm1::doubleClick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("typed");

    const QString backslashes = QStringLiteral("\\\\");
    QTest::newRow("Citta: the key's own case") << "Citta" << QStringList { "//citta" + backslashes };
    QTest::newRow("Codice Personale") << "Codice Personale" << QStringList { "//CodCLi" + backslashes };
    QTest::newRow("EMAIL") << "EMAIL" << QStringList { "//Email" + backslashes };
    QTest::newRow("Ragione Sociale") << "Ragione Sociale" << QStringList { "//RagioneSociale" + backslashes };
    QTest::newRow("Modello Attrezzatura")
        << "Modello Attrezzatura" << QStringList { "//Attrezzatura_Modello" + backslashes };
    QTest::newRow("Data Scadenza Manutenzione")
        << "Data Scadenza Manutenzione"
        << QStringList { "//Attrezzatura_DataProssimaManutenzione" + backslashes };
    QTest::newRow("Note sul Cliente, last")
        << "Note sul Cliente" << QStringList { "//NoteCliente" + backslashes };
    // Nodes that only group others type nothing, hence the empty list.
    QTest::newRow("equipment group") << "Attrezzature del cliente" << QStringList();
    QTest::newRow("root") << "Cliente" << QStringList();
}

void TestForm1::doubleClick()
{
    QFETCH(QString, text);
    QFETCH(QStringList, typed);

    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *tree = treeOf(form);
    QTreeWidgetItem *item = nodeWithText(tree, text);
    QVERIFY(item);
    if (item->parent())
        item->parent()->setExpanded(true);

    doubleClickNode(tree, item);
    QCOMPARE(office.document->inserted, typed);
}

void TestForm1::blockEntries_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opening");

    const QString backslashes = QStringLiteral("\\\\");
    QTest::newRow("SE, a client field") << "Testo solo se il campo ha un valore"
                                        << "SE Tel 2/Fax"
                                        << "//SE tele2" + backslashes;
    QTest::newRow("SE, an equipment field") << "Testo solo se il campo ha un valore"
                                            << "SE Modello Attrezzatura"
                                            << "//SE Attrezzatura_Modello" + backslashes;
    QTest::newRow("SE NON") << QString::fromUtf8("Testo solo se il campo è vuoto (SE NON)") << "SE NON Citta"
                            << "//SE NON citta" + backslashes;
}

void TestForm1::blockEntries()
{
    QFETCH(QString, group);
    QFETCH(QString, text);
    QFETCH(QString, opening);

    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *tree = treeOf(form);
    QTreeWidgetItem *blocks = nodeWithText(tree, QStringLiteral("SE ... FINE"));
    QVERIFY(blocks);
    QVERIFY(!blocks->isExpanded());
    blocks->setExpanded(true);
    QTreeWidgetItem *kind = nodeWithText(tree, group);
    QVERIFY(kind);
    QCOMPARE(kind->childCount(), 19);
    kind->setExpanded(true);
    QTreeWidgetItem *item = nodeWithText(tree, text);
    QVERIFY(item);

    doubleClickNode(tree, item);
    QCOMPARE(office.document->surrounded.size(), 1);
    // Each entry of surrounded is a pair, the text put before the selection and the text put after
    // it. The opening carries the field's key, so "SE Tel 2/Fax" gives "//SE tele2" and its two
    // backslashes.
    QCOMPARE(office.document->surrounded.first().first, opening);
    QCOMPARE(office.document->surrounded.first().second, QStringLiteral("//FINE\\\\"));
    QVERIFY(office.document->inserted.isEmpty());

    // The groups type nothing.
    doubleClickNode(tree, kind);
    // The outer node is clicked last. With Qt's default a double click also opens or closes a
    // node, and closing this one first would hide the group that is clicked before it.
    doubleClickNode(tree, blocks);
    QCOMPARE(office.document->surrounded.size(), 1);
    QVERIFY(office.document->inserted.isEmpty());
}

void TestForm1::buttonKeptInFront_data()
{
    QTest::addColumn<bool>("byCollapse");
    QTest::newRow("mouse moves over the tree") << false;
    QTest::newRow("a node collapses") << true;
}

void TestForm1::buttonKeptInFront()
{
    QFETCH(bool, byCollapse);

    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *tree = treeOf(form);
    QToolButton *button = buttonOf(form);
    const QPoint overlap = button->geometry().center();
    QVERIFY(tree->geometry().contains(overlap));

    // Puts the tree over the button on purpose, so the check after the event proves that the form
    // raised the button again. childAt() returns the topmost child at a point, which may be a
    // widget nested in the tree, such as its viewport.
    tree->raise();
    QVERIFY(!button->isAncestorOf(form.childAt(overlap)) && form.childAt(overlap) != button);

    if (byCollapse)
        tree->topLevelItem(0)->setExpanded(false);
    else
        moveMouse(tree->viewport(), QPoint(10, 10));
    QCOMPARE(form.childAt(overlap), button);
}

void TestForm1::layout_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("treeSize");
    QTest::addColumn<int>("buttonLeft");

    // Expected sizes in pixels: tree W - 120 and H - 420 twips, button at W - 1400.
    QTest::newRow("larger") << QSize(400, 600) << QSize(392, 572) << 307;
    QTest::newRow("narrow: button left of the window") << QSize(60, 600) << QSize(52, 572) << -33;
    QTest::newRow("height just enough") << QSize(300, 28) << QSize(292, 0) << 207;
    QTest::newRow("too low: nothing changes") << QSize(300, 27) << QSize() << 0;
    QTest::newRow("too narrow: nothing changes") << QSize(7, 600) << QSize() << 0;
}

void TestForm1::layout()
{
    QFETCH(QSize, outer);
    QFETCH(QSize, treeSize);
    QFETCH(int, buttonLeft);

    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *tree = treeOf(form);
    QToolButton *button = buttonOf(form);
    const QSize treeBefore = tree->size();
    const QPoint buttonBefore = button->pos();

    resizeOuter(&form, outer);
    QCOMPARE(form.frameGeometry().size(), outer);

    // A default QSize is invalid and marks the rows where nothing may change. 292 x 0 counts as
    // valid, so the "height just enough" row does take the first branch.
    if (treeSize.isValid()) {
        QCOMPARE(tree->size(), treeSize);
        QCOMPARE(button->pos(), QPoint(buttonLeft, Twips::toPixels(120)));
    } else {
        QCOMPARE(tree->size(), treeBefore);
        QCOMPARE(button->pos(), buttonBefore);
    }
}

void TestForm1::minimisedThenRestored()
{
    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *tree = treeOf(form);
    const QSize treeBefore = tree->size();

    form.setWindowState(Qt::WindowMinimized);
    QVERIFY(form.isMinimized());
    resizeOuter(&form, QSize(400, 600));
    QCOMPARE(tree->size(), treeBefore);

    form.setWindowState(Qt::WindowNoState);
    // The size set while minimised is applied on restoring: 400 x 600 outside gives the same 392 x
    // 572 tree as the "larger" row of layout_data().
    QCOMPARE(tree->size(), QSize(392, 572));
}

void TestForm1::instructions()
{
    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QMap<QString, QString> expected {
        { "Label1", "Creazione Template Lettera" },
        { "Label2",
            "Con questa Applicazione sarà possibile creare il template ( ovvero il canovvaccio) di Lettere "
            "e Fax da inviare ai clienti, e facendo si che vengano  AUTOMATICAMENTE compilati i campi della "
            "lettera con i dati del cliente." },
        { "Label3",
            "Scrivere la Lettera normalmente in LibreOffice Writer con Testo, Figure, Logo Aziendale, "
            "etc...;\r\nA tal "
            "fine "
            "sono allegati al programma un esempio di lettera ed uno di fax." },
        { "Label4",
            "Cliccare sul Documento LibreOffice Writer nel punto esatto dove si vuole inserire un campo "
            "della scheda "
            "cliente "
            "e fare doppio click sul campo nell'elenco." },
        { "Label5",
            "Salvare il documento LibreOffice Writer e chiudere questa finestra di lavoro per tornare al "
            "programma "
            "principale." },
        { "Label6",
            "Testo che dipende da un campo: selezionarlo e fare doppio click su una voce di \"SE ... FINE\". "
            "Il testo tra //SE Campo\\\\ e //FINE\\\\ resta solo nelle lettere in cui il campo ha un valore, "
            "quello tra //SE NON Campo\\\\ e //FINE\\\\ solo dove è vuoto." },
    };
    // Sized to their pictures, a border around the first two tiles.
    const QMap<QString, QRect> pictureRects {
        { "Picture1", Twips::rect(120, 2280, 720, 795) },
        { "Picture2", Twips::rect(120, 3840, 720, 795) },
        { "Picture3", Twips::rect(120, 5280, 660, 735) },
        { "Picture4", Twips::rect(4770, 150, 1530, 1245) },
    };
    // The rectangles follow from these sizes. A tile of 44 x 49 pixels with 2 more on each side is
    // 48 x 53, or 720 x 795 twips; the third has no border and stays at 660 x 735.
    const QMap<QString, QImage> pictures {
        { "Picture1", Pictures::pixmap("tile1", QSize(44, 49)).toImage() },
        { "Picture2", Pictures::pixmap("tile2", QSize(44, 49)).toImage() },
        { "Picture3", Pictures::pixmap("tile3", QSize(44, 49)).toImage() },
        { "Picture4", Pictures::pixmap("info-question", QSize(102, 83)).toImage() },
    };
    // Created afresh each time: the same texts the second time.
    for (int opening = 1; opening <= 2; ++opening) {
        const InfoShown shown = openInstructions(form);
        QCOMPARE(shown.caption, QStringLiteral(" Informazioni "));
        QVERIFY(shown.modalToolWindow);
        QCOMPARE(shown.labels, expected);
        QVERIFY(shown.label3OnTwoLines);
        QCOMPARE(shown.pictureRects, pictureRects);
        QCOMPARE(shown.pictures, pictures);
    }
    QVERIFY(form.isVisible());
    QVERIFY(office.document->inserted.isEmpty());
}

void TestForm1::closingClosesTheDocument()
{
    FakeOffice office;
    {
        // The inner block destroys the form while the fake is still alive, so a second "close"
        // sent by the destructor would show up in the check after the block.
        Form1 form(office);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(office.document->events, QStringList({ "close", "released" }));
    }
    // Closed once only, also when the window goes away afterwards.
    QCOMPARE(office.document->events, QStringList({ "close", "released" }));
}

void TestForm1::escapeDoesNotClose()
{
    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(treeOf(form), Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // Neither "close" nor "released" may have been recorded: the key must leave the document open
    // as well as the window.
    QVERIFY(office.document->events.isEmpty());
}

void TestForm1::withoutOffice()
{
    FakeOffice office;
    office.available = false;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(treeOf(form)->topLevelItemCount(), 0);
    // No message: the window is the only one shown.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::topLevelWidgets().count(&form), 1);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(widget == &form || !widget->isVisible());

    // There is no item to aim at, so the double click goes to a fixed point of the empty tree. It
    // must do no harm, and the window must still close.
    QTest::mouseDClick(treeOf(form)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

void TestForm1::afterUserClosedWriter()
{
    FakeOffice office;
    Form1 form(office);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    office.document->alive = false;

    doubleClickNode(treeOf(form), nodeWithText(treeOf(form), QStringLiteral("Citta")));
    QVERIFY(office.document->inserted.isEmpty());
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    // The document is closed and released even though it was no longer alive, in the same order as
    // in an ordinary closing.
    QCOMPARE(office.document->events, QStringList({ "close", "released" }));
}

// Creates a QApplication, which the widgets need, and runs the private slots as tests.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
