/*
 * Drives the equipment choice dialog with simulated keys and clicks, and checks what it lists,
 * what it hands back, which messages it shows and what it logs. Before each data row, init()
 * builds a new temporary folder with its own archive and makes it the program folder, so the
 * archive and Log.txt start fresh. openDialog() then shows the form on that archive for one
 * client, and the tests reach its widgets by object name. Message boxes go to a fake that records
 * them, so nothing blocks while a test runs.
 */
#include "archive/core/Archive.h"
#include "archive/core/EquipmentRecord.h"
#include "archive/ui/FormLookupAuto.h"
#include "platform/core/AppPaths.h"
#include "platform/widgets/Pictures.h"
#include "tests/archive-ui/LogFile.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

using FixtureArchive::Equipment;

// The free texts are built from autoid, so a loaded record shows which row it came from: row(1, 2,
// ...) carries "dati 2". They don't tell clients apart, since row 1 of client 1 and row 1 of
// client 2 both carry "dati 1"; the model does that. Leaving out the last argument stores a null
// date, which is a different case from emptyDate().
Equipment row(qint64 client, qint64 autoid, const QVariant &modello, const QVariant &targa,
    const QDateTime &manutenzione = {})
{
    Equipment equipment;
    equipment.clienteId = client;
    equipment.autoid = autoid;
    equipment.modello = modello;
    equipment.dati = QStringLiteral("dati %1").arg(autoid);
    equipment.codice = QStringLiteral("cod %1").arg(autoid);
    equipment.note = QStringLiteral("note %1").arg(autoid);
    equipment.targa = targa;
    equipment.manutenzione = manutenzione;
    return equipment;
}

// Client 1: rows 1, 2, 3 stored out of order, two with a next maintenance
// (one the archive's empty date). Client 2: rows 1, 3, 4. Client 3: one row
// with neither model nor plate. Client 4: none.
const QList<Equipment> fixtureEquipment = {
    row(1, 2, QStringLiteral("Panda"), QStringLiteral("BB222BB"), QDateTime(QDate(2027, 3, 16), QTime(0, 0))),
    row(1, 1, QStringLiteral("Punto"), QStringLiteral("AA111AA"), emptyDate()),
    row(1, 3, QStringLiteral("Tipo"), QStringLiteral("CC333CC")),
    row(2, 1, QStringLiteral("Golf"), QStringLiteral("DD444DD")),
    row(2, 3, QStringLiteral("Polo"), QVariant()),
    row(2, 4, QVariant(), QStringLiteral("FF666FF")),
    row(3, 1, QVariant(), QVariant()),
    row(99, 1, QStringLiteral("Altro cliente"), QStringLiteral("ZZ999ZZ")),
};

// QIcon has no equality operator, so both icons are rendered at the same size and compared pixel
// by pixel.
bool showsPicture(const QPushButton *button, int index)
{
    const QSize size(32, 32);
    return button->icon().pixmap(size).toImage() == Pictures::imageList1Icon(index).pixmap(size).toImage();
}

} // namespace

class TestFormLookupAuto : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void entries_data();
    void entries();
    void confirmLoadsTheEntrysOwnRow_data();
    void confirmLoadsTheEntrysOwnRow();
    void emptyListAsksForAChoice();
    void firstForAll_data();
    void firstForAll();
    void leavingChoosesNothing_data();
    void leavingChoosesNothing();
    void typedKeysDoNotChangeTheList_data();
    void typedKeysDoNotChangeTheList();
    void listingFailureStillOpens_data();
    void listingFailureStillOpens();

private:
    std::unique_ptr<FormLookupAuto> openDialog(const QString &clientId);
    // Found by object name, so renaming the widget in the form breaks these tests at run time, not
    // at compile time.
    static QComboBox *combo(FormLookupAuto *dialog) { return dialog->findChild<QComboBox *>("Combo1"); }
    static QPushButton *button(FormLookupAuto *dialog)
    {
        return dialog->findChild<QPushButton *>("CmdInsAuto");
    }

    QString archivePath() const { return m_dir->filePath(QStringLiteral("off.sqlite")); }

    // Replaced by init() for each data row; destroying the old object deletes its folder,
    // including the archive and the log. Dialogs are local to the tests and are gone by then.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Each dialog gets a pointer to this object, so it has to outlive them; as a member it does.
    FakeMessageBox m_messages;
};

void TestFormLookupAuto::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Log.txt is looked up in the program folder. Pointing that at the new folder is what lets the
    // tests expect an empty log, or exactly one entry.
    AppPaths::setProgramFolder(m_dir->path());
    QString error;
    // A failed check in init() makes Qt Test skip the test function for that row, so no test runs
    // on a half-built archive.
    QVERIFY2(FixtureArchive::create(archivePath(), {}, fixtureEquipment, &error), qPrintable(error));
    // The same object serves the whole run, so messages from the previous row would otherwise be
    // counted again.
    m_messages.shown.clear();
}

// Uses show() and not exec(), which would start its own event loop and keep the test from sending
// keys and clicks. The caller owns the dialog and can still read its result after it closes. A
// window that is not exposed in time only causes a warning.
std::unique_ptr<FormLookupAuto> TestFormLookupAuto::openDialog(const QString &clientId)
{
    auto dialog = std::make_unique<FormLookupAuto>(
        Archive(archivePath()), clientId, QStringLiteral("Cliente numero ") + clientId, nullptr, &m_messages);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("dialog not exposed");
    combo(dialog.get())->setFocus();
    return dialog;
}

// An entry is the model, one space and the plate, with null read as empty text: "Polo " keeps its
// trailing space, " FF666FF" its leading one, and two nulls leave a single space. The maintenance
// suffix appears for Panda's real date but not for Punto's empty date. Client 1 is stored as 2, 1,
// 3 and must be listed as 1, 2, 3.
void TestFormLookupAuto::entries_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("rows 1, 2, 3") << "1"
                                  << QStringList { "Punto AA111AA",
                                         "Panda BB222BB  (manutenzione 16/03/2027)", "Tipo CC333CC" };
    QTest::newRow("rows 1, 3, 4, nulls") << "2" << QStringList { "Golf DD444DD", "Polo ", " FF666FF" };
    QTest::newRow("null model and plate") << "3" << QStringList { " " };
    QTest::newRow("no rows") << "4" << QStringList {};
}

void TestFormLookupAuto::entries()
{
    QFETCH(QString, client);
    QFETCH(QStringList, entries);
    auto dialog = openDialog(client);

    QCOMPARE(
        dialog->windowTitle(), QStringLiteral(" Il cliente ha più Attrezzature: Scegliere quale Utilizzare"));
    QCOMPARE(dialog->findChild<QLabel *>("LabelCliente")->text(),
        QStringLiteral("Cliente: Cliente numero ") + client);
    QComboBox *list = combo(dialog.get());
    QStringList listed;
    for (int index = 0; index < list->count(); ++index)
        listed.append(list->itemText(index));
    QCOMPARE(listed, entries);
    // Each name fits where the closed list shows it.
    QStyleOptionComboBox option;
    // Copies the list's rectangle and state into the option; without them the style would compute
    // the text field for an empty rectangle.
    option.initFrom(list);
    const int shown = list->style()
                          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
                          .width();
    for (const QString &entry : std::as_const(entries))
        QVERIFY2(list->fontMetrics().horizontalAdvance(entry) <= shown, qPrintable(entry));
    QVERIFY(list->geometry().right() < button(dialog.get())->geometry().left());
    QVERIFY(button(dialog.get())->geometry().right() < dialog->width());
    // The first entry is preselected, and -1 is what a combo box reports when it has no current
    // entry.
    QCOMPARE(list->currentIndex(), entries.isEmpty() ? -1 : 0);
    QVERIFY(showsPicture(button(dialog.get()), entries.isEmpty() ? 24 : 25));
    // This also holds for client 4: finding no rows is an ordinary result, not an error to log.
    QVERIFY(logEntries().isEmpty());
}

// Client 2 has a gap in its numbers, so position and autoid disagree: one Down reaches index 1,
// which must load autoid 3 ("dati 3"). Code that used index + 1 as the key would look for row 2,
// which that client lacks.
void TestFormLookupAuto::confirmLoadsTheEntrysOwnRow_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("modello");
    QTest::addColumn<QString>("dati");
    QTest::newRow("first of 1, 2, 3") << "1" << 0 << "Punto"
                                      << "dati 1";
    QTest::newRow("second of 1, 2, 3") << "1" << 1 << "Panda"
                                       << "dati 2";
    QTest::newRow("second of 1, 3, 4") << "2" << 1 << "Polo"
                                       << "dati 3";
    QTest::newRow("third of 1, 3, 4") << "2" << 2 << ""
                                      << "dati 4";
}

void TestFormLookupAuto::confirmLoadsTheEntrysOwnRow()
{
    QFETCH(QString, client);
    QFETCH(int, downs);
    QFETCH(QString, modello);
    QFETCH(QString, dati);
    auto dialog = openDialog(client);

    for (int i = 0; i < downs; ++i)
        QTest::keyClick(combo(dialog.get()), Qt::Key_Down);
    // Checked before the click, so a key that failed to move the list is not mistaken for a wrong
    // record.
    QCOMPARE(combo(dialog.get())->currentIndex(), downs);
    QTest::mouseClick(button(dialog.get()), Qt::LeftButton);

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(dialog->chosenEquipment());
    QCOMPARE(dialog->chosenEquipment()->Modello, modello);
    QCOMPARE(dialog->chosenEquipment()->Dati, dati);
    QVERIFY(m_messages.shown.isEmpty());
}

// With nothing to choose, the button shows one message and leaves the dialog open; Esc still
// closes it.
void TestFormLookupAuto::emptyListAsksForAChoice()
{
    auto dialog = openDialog(QStringLiteral("4"));
    QTest::mouseClick(button(dialog.get()), Qt::LeftButton);

    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().icon, MessageBoxService::Icon::Exclamation);
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Auto del Cliente"));
    QCOMPARE(m_messages.shown.first().text, QStringLiteral("Selezionare prima un Auto!"));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->chosenEquipment());

    QTest::keyClick(combo(dialog.get()), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
}

void TestFormLookupAuto::firstForAll_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("dati");
    QTest::newRow("second entry shown, first taken") << "1" << true << "dati 1";
    QTest::newRow("no rows") << "4" << false << "";
}

void TestFormLookupAuto::firstForAll()
{
    QFETCH(QString, client);
    QFETCH(bool, chosen);
    QFETCH(QString, dati);
    auto dialog = openDialog(client);
    auto *firstForAll = dialog->findChild<QPushButton *>("CmdPrimaPerTutti");
    QCOMPARE(firstForAll->text(), QStringLiteral("Usa la prima per tutti"));
    QCOMPARE(firstForAll->isEnabled(), chosen);
    // Moves to the second entry, Panda, so that getting "dati 1" back proves the selection is
    // ignored. For client 4 there is nothing to move to, and the click lands on a disabled button,
    // so the dialog stays open without a message.
    QTest::keyClick(combo(dialog.get()), Qt::Key_Down);
    QTest::mouseClick(firstForAll, Qt::LeftButton);

    QCOMPARE(dialog->isVisible(), !chosen);
    QCOMPARE(dialog->firstForAll(), chosen);
    QCOMPARE(dialog->chosenEquipment().has_value(), chosen);
    if (chosen)
        QCOMPARE(dialog->chosenEquipment()->Dati, dati);
    QVERIFY(m_messages.shown.isEmpty());
}

void TestFormLookupAuto::leavingChoosesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the list") << "Esc in list";
    QTest::newRow("Esc on the button") << "Esc on button";
    QTest::newRow("Enter, then Esc") << "Enter";
    QTest::newRow("close box") << "close box";
}

void TestFormLookupAuto::leavingChoosesNothing()
{
    QFETCH(QString, how);
    auto dialog = openDialog(QStringLiteral("1"));

    if (how == "Esc in list") {
        QTest::keyClick(combo(dialog.get()), Qt::Key_Escape);
    } else if (how == "Esc on button") {
        button(dialog.get())->setFocus();
        QTest::keyClick(button(dialog.get()), Qt::Key_Escape);
    } else if (how == "Enter") {
        // Enter must neither confirm nor close, hence the visibility check before Esc ends the
        // dialog.
        QTest::keyClick(combo(dialog.get()), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(combo(dialog.get()), Qt::Key_Escape);
    } else {
        dialog->close();
    }

    QVERIFY(!dialog->isVisible());
    // Rejected is also the result a new dialog starts with, so the visibility check above is
    // needed to show that it really closed.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->chosenEquipment());
}

void TestFormLookupAuto::typedKeysDoNotChangeTheList_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("index");
    // Unfiltered, a typed letter would jump to the entry it begins ("Tipo", "Panda").
    QTest::newRow("letter") << "t" << 0;
    QTest::newRow("letters") << "pa" << 0;
    QTest::newRow("arrows still move") << "down" << 1;
}

void TestFormLookupAuto::typedKeysDoNotChangeTheList()
{
    QFETCH(QString, keys);
    QFETCH(int, index);
    auto dialog = openDialog(QStringLiteral("1"));
    QComboBox *list = combo(dialog.get());

    // "down" stands for one press of the arrow key; other values are typed letter by letter.
    if (keys == "down")
        QTest::keyClick(list, Qt::Key_Down);
    else
        QTest::keyClicks(list, keys);

    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(list->currentText(), list->itemText(index));
    QVERIFY(dialog->isVisible());
}

void TestFormLookupAuto::listingFailureStillOpens_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("archiveMissing");
    QTest::newRow("archive missing") << "1" << true;
    QTest::newRow("identifier not a number") << "uno" << false;
}

void TestFormLookupAuto::listingFailureStillOpens()
{
    QFETCH(QString, client);
    QFETCH(bool, archiveMissing);
    // The file is removed after init() created it and before the dialog is opened on it. The other
    // row keeps the archive and fails on "uno", which is no number.
    if (archiveMissing)
        QVERIFY(QFile::remove(archivePath()));

    auto dialog = openDialog(client);
    QVERIFY(dialog->isVisible());
    QCOMPARE(combo(dialog.get())->count(), 0);
    QVERIFY(showsPicture(button(dialog.get()), 24));
    const QStringList entries = logEntries();
    // Each log entry ends with the hyphen line, so one failure splits into two pieces, and
    // logEntries() drops the last. A count of 1 therefore means the failure was logged exactly
    // once.
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().contains(
                 QStringLiteral("Errore nella Gestione dell'archivio: Funzione LoadCarsInCombo\r\n")),
        qPrintable(entries.first()));
    QTest::keyClick(combo(dialog.get()), Qt::Key_Escape);
    QVERIFY(!dialog->chosenEquipment());
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFormLookupAuto)
#include "tst_formlookupauto.moc"
