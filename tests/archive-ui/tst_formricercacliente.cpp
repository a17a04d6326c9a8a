/*
 * Drives the client search dialog the way a user would, with real mouse and key events, against a
 * small SQLite archive built anew for the test at hand. init() makes the archive, openDialog()
 * shows a dialog on it, and the static helpers reach its widgets by object name, so renaming a
 * widget in the dialog breaks them. The tests then compare four things that have to agree: the
 * caption, the listed ids, the current row and the id handed back. Closing, failure, hover and the
 * grid's menu have tests of their own.
 */
#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/ui/DBGridLookup.h"
#include "archive/ui/DataLookup.h"
#include "archive/ui/FormRicercaCliente.h"
#include "platform/core/AppPaths.h"
#include "tests/archive-ui/LogFile.h"
#include "tests/support/FixtureArchive.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

using FixtureArchive::Client;

// Sets just the three fields these tests depend on; the rest of the row keeps whatever a default
// Client holds.
Client client(qint64 id, const QString &name, bool fornitore)
{
    Client row;
    row.id = id;
    row.ragioneSociale = name;
    row.fornitore = fornitore;
    return row;
}

// Clients ("NO") and suppliers ("SI"); names that start alike in different
// letter case, and names holding characters that are wildcards elsewhere.
const QList<Client> fixtureClients = {
    client(1, QStringLiteral("Alfa Srl"), false),
    client(2, QStringLiteral("rossi mario"), false),
    client(3, QStringLiteral("Rossini Forniture"), true),
    client(4, QStringLiteral("ROMA Ricambi"), true),
    client(5, QStringLiteral("Rovere Legnami"), false),
    client(6, QStringLiteral("Bianchi Forniture"), true),
    client(20, QStringLiteral("Zeta 10% Sconti"), false),
    client(21, QStringLiteral("Zeta 100 Ferri"), false),
    client(22, QStringLiteral("Zeta_A"), false),
    client(23, QStringLiteral("ZetaXA"), false),
    client(24, QStringLiteral("Zeta[1]"), false),
    client(25, QStringLiteral("Zeta1"), false),
    client(26, QStringLiteral("Zeta*"), false),
    client(27, QStringLiteral("ZetaQ"), false),
    client(28, QStringLiteral("Zeta?"), false),
    client(29, QStringLiteral("Zeta\"q"), false),
    client(30, QStringLiteral("L'Ape"), false),
    client(31, QStringLiteral("Lape"), false),
    client(40, QStringLiteral("Élite Parrucchieri"), false),
    client(41, QStringLiteral("Dell'Acqua Impianti"), false),
};

// Which box a data row wants clicked. None stands for leaving both unchecked, and has to be
// handled before box() is called.
enum class Box
{
    None,
    Clienti,
    Fornitore
};

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, that one
// fills a table first and the test then runs once per row, with init() before each run.
class TestFormRicercaCliente : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void opening();
    void selectTriggers_data();
    void selectTriggers();
    void cancelTriggers_data();
    void cancelTriggers();
    void filter_data();
    void filter();
    void pastedApostropheIsIgnored();
    void fornitoreIgnoresLetterCase_data();
    void fornitoreIgnoresLetterCase();
    void noMatchKeepsLastId();
    void clearingTheText();
    void clickingTheCheckedClientiBox();
    void fornitoreWhileClientiReloadsOnce();
    void listFailure_data();
    void listFailure();
    void hoverBorders();
    void addAllListedFromTheGridMenu();

private:
    // Shows a fresh dialog; the caller owns it.
    FormRicercaCliente *openDialog();
    static DBGridLookup *grid(FormRicercaCliente *dialog);
    static QLineEdit *text(FormRicercaCliente *dialog);
    static QCheckBox *box(FormRicercaCliente *dialog, Box which);
    static QList<qint64> listedIds(FormRicercaCliente *dialog);
    static void clickRow(FormRicercaCliente *dialog, int row, bool doubleClick);
    // The identifier the dialog would hand back now; empty for none.
    static QString chosenId(FormRicercaCliente *dialog)
    {
        // Folds "no choice" and an empty id into one value, which keeps the comparisons short.
        // opening() compares the optional itself, where that difference matters.
        return dialog->chosenClientId().value_or(QString());
    }

    // Owns the folder that holds the archive. Replacing or destroying the pointer deletes the
    // folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_archive;
};

// Runs before each test and each data row, so damage done to the archive by one run, as in
// listFailure(), can't reach the next. A failed check here makes Qt Test skip the test function
// itself.
void TestFormRicercaCliente::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to come before any dialog is opened, so that paths derived from the program folder point
    // into the temporary one.
    AppPaths::setProgramFolder(m_dir->path());
    m_archive = m_dir->filePath(QStringLiteral("off.sqlite"));
    QString error;
    QVERIFY2(FixtureArchive::create(m_archive, fixtureClients, {}, &error), qPrintable(error));
}

FormRicercaCliente *TestFormRicercaCliente::openDialog()
{
    // The dialog receives an Archive made from the path, not an open connection, which lets tests
    // change or delete the file beforehand or while the dialog is up.
    auto *dialog = new FormRicercaCliente(Archive(m_archive));
    // The tests read result() and the chosen id after the dialog has closed, and a unique_ptr
    // deletes it later. Deletion on close would leave them a dangling pointer and a second delete.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    // A warning and not QVERIFY, because that macro returns without a value and so can't be used
    // in a function that returns a pointer.
    if (!QTest::qWaitForWindowExposed(dialog))
        qWarning("dialog not exposed");
    return dialog;
}

DBGridLookup *TestFormRicercaCliente::grid(FormRicercaCliente *dialog)
{
    return dialog->findChild<DBGridLookup *>(QStringLiteral("DBGridLookup"));
}

QLineEdit *TestFormRicercaCliente::text(FormRicercaCliente *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("TextRagSoc"));
}

QCheckBox *TestFormRicercaCliente::box(FormRicercaCliente *dialog, Box which)
{
    // Anything other than Clienti falls through to the supplier box, Box::None included, so
    // callers must rule None out first, as filter() does. The names have to match the dialog's
    // spelling exactly, capital L included.
    return dialog->findChild<QCheckBox *>(
        which == Box::Clienti ? QStringLiteral("CheckCLienti") : QStringLiteral("ChkFornitore"));
}

QList<qint64> TestFormRicercaCliente::listedIds(FormRicercaCliente *dialog)
{
    QAbstractItemModel *model = grid(dialog)->view()->model();
    // Qt's SQL models may load rows in batches, and rowCount() counts just the loaded ones.
    // Fetching until nothing is left makes the ids and their number cover the whole result.
    while (model->canFetchMore({}))
        model->fetchMore({});
    QList<qint64> ids;
    // Column 1 is the one headed "Codice" in opening(). The ids come back in display order, so
    // comparing the list checks sorting as well as filtering.
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 1).data().toLongLong());
    return ids;
}

void TestFormRicercaCliente::clickRow(FormRicercaCliente *dialog, int row, bool doubleClick)
{
    QTableView *view = grid(dialog)->view();
    // visualRect() answers in viewport coordinates, which is why the events go to the viewport and
    // not to the view. The row must be scrolled into sight, or the point falls outside.
    const QPoint centre = view->visualRect(view->model()->index(row, 2)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    if (doubleClick)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

void TestFormRicercaCliente::opening()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());

    // The title and caption at opening differ from those set after a box has been clicked: here
    // two leading spaces and "Clienti / Fornitori" with spaces round the slash, against "Ricerca
    // Clienti" and "Clienti/Fornitori" in clickingTheCheckedClientiBox().
    QCOMPARE(dialog->windowTitle(), QStringLiteral("  Selezione Cliente"));
    QCOMPARE(grid(dialog.get())->caption(), QStringLiteral("Elenco Clienti / Fornitori"));
    QVERIFY(!box(dialog.get(), Box::Clienti)->isChecked());
    QVERIFY(!box(dialog.get(), Box::Fornitore)->isChecked());
    QTableView *view = grid(dialog.get())->view();
    const QStringList headings = { "Progressivo", "Codice", "RagioneSociale", "Indirizzo", "citta",
        "provincia", "cap", "Fornitore" };
    // Comparing the count first means an extra column fails the test too, not just a missing or
    // misplaced one.
    QCOMPARE(view->model()->columnCount(), headings.size());
    for (int column = 0; column < headings.size(); ++column)
        QCOMPARE(view->model()->headerData(column, Qt::Horizontal).toString(), headings.at(column));
    QCOMPARE(listedIds(dialog.get()).size(), fixtureClients.size());

    // Selecting at once: the first row in name order.
    QTest::mouseClick(dialog->findChild<QLabel *>(QStringLiteral("Picture1")), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    // Alfa Srl has id 1 and sorts first, so a choice exists from the moment the dialog opens,
    // without a click in the grid.
    QCOMPARE(dialog->chosenClientId(), std::optional<QString>(QStringLiteral("1")));
}

// Each row names a gesture that must accept the current row. The close box is among them: closing
// the window selects, and cancelling takes Esc or Picture2, as in cancelTriggers().
void TestFormRicercaCliente::selectTriggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Picture1") << "Picture1";
    QTest::newRow("double click") << "double click";
    QTest::newRow("Enter in grid") << "Enter in grid";
    QTest::newRow("Enter on keypad in grid") << "keypad Enter in grid";
    QTest::newRow("Enter in text") << "Enter in text";
    QTest::newRow("close box") << "close box";
}

void TestFormRicercaCliente::selectTriggers()
{
    QFETCH(QString, trigger);
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QTableView *view = grid(dialog.get())->view();

    // The second row in name order is Bianchi Forniture (6).
    if (trigger == "double click") {
        clickRow(dialog.get(), 1, true);
    } else {
        view->setFocus();
        // The dialog opens on row 0, so one step down reaches row 1. Moving off the first row
        // matters: had the test stayed on it, a trigger that fell back to the default id 1 would
        // pass unnoticed.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(chosenId(dialog.get()), QStringLiteral("6"));
        if (trigger == "Picture1")
            QTest::mouseClick(dialog->findChild<QLabel *>(QStringLiteral("Picture1")), Qt::LeftButton);
        else if (trigger == "Enter in grid")
            QTest::keyClick(view, Qt::Key_Return);
        else if (trigger == "keypad Enter in grid")
            QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
        else if (trigger == "Enter in text")
            QTest::keyClick(text(dialog.get()), Qt::Key_Return);
        else if (trigger == "close box")
            dialog->close();
    }

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The id must survive the closing, since a caller asks for it after the dialog is gone from
    // the screen.
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("6"));
}

void TestFormRicercaCliente::cancelTriggers_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Esc in grid") << "DBGridLookup";
    QTest::newRow("Esc in text") << "TextRagSoc";
    QTest::newRow("Esc on a box") << "ChkFornitore";
    QTest::newRow("Esc on Command1") << "Command1";
    QTest::newRow("click on Picture2") << "Picture2";
}

void TestFormRicercaCliente::cancelTriggers()
{
    QFETCH(QString, control);
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    // Shows that there was an id to lose; without this, the empty id at the end could just mean
    // that nothing had ever been chosen.
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("1"));

    if (control == "Picture2") {
        QTest::mouseClick(dialog->findChild<QLabel *>(control), Qt::LeftButton);
    } else {
        // The object named DBGridLookup wraps the table, and the key has to go to the inner view,
        // the widget that would have the focus in use.
        QWidget *target
            = control == "DBGridLookup" ? grid(dialog.get())->view() : dialog->findChild<QWidget *>(control);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
    }

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // Cancelling discards the id that was current a moment ago, so a caller that ignores result()
    // still gets nothing.
    QCOMPARE(chosenId(dialog.get()), QString());
}

void TestFormRicercaCliente::filter_data()
{
    QTest::addColumn<Box>("checked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QList<qint64>>("ids");

    // Both names start with "ro" in some letter case, and order ignores case too: ROMA Ricambi (4)
    // comes before Rossini Forniture (3). The typed text appears in capitals in the caption.
    QTest::newRow("suppliers ro") << Box::Fornitore << "ro"
                                  << "Elenco Fornitori che cominciano per   RO" << QList<qint64> { 4, 3 };
    QTest::newRow("clients ro") << Box::Clienti << "ro"
                                << "Elenco CLienti che cominciano per   RO" << QList<qint64> { 2, 5 };
    // With no box checked the two kinds mix in one name order: ROMA, rossi mario, Rossini, Rovere.
    // The space in "rossi mario" sorts before the "n" of Rossini, hence 2 before 3.
    QTest::newRow("all RO") << Box::None << "RO"
                            << "Elenco Clienti/Fornitori che cominciano per   RO"
                            << QList<qint64> { 4, 2, 3, 5 };
    // Without text the caption ends after the kind, with no "che cominciano per" part.
    QTest::newRow("suppliers, no text") << Box::Fornitore << ""
                                        << "Elenco Fornitori" << QList<qint64> { 6, 4, 3 };
    // In an SQL LIKE pattern % matches any run of characters, so "zeta 10%" would also bring in
    // Zeta 100 Ferri (21). Taken literally it leaves 20 alone.
    QTest::newRow("percent") << Box::None << "zeta 10%"
                             << "Elenco Clienti/Fornitori che cominciano per   ZETA 10%"
                             << QList<qint64> { 20 };
    // LIKE's _ matches any single character, and ZetaXA (23) would then be listed beside Zeta_A
    // (22).
    QTest::newRow("underscore") << Box::None << "zeta_"
                                << "Elenco Clienti/Fornitori che cominciano per   ZETA_"
                                << QList<qint64> { 22 };
    // The bracket is plain text: Zeta[1] (24) contains it, Zeta1 (25) doesn't and must stay out.
    QTest::newRow("bracket") << Box::None << "zeta[1"
                             << "Elenco Clienti/Fornitori che cominciano per   ZETA[1"
                             << QList<qint64> { 24 };
    // As a GLOB wildcard the asterisk would let in every name starting with Zeta, for instance
    // ZetaQ (27).
    QTest::newRow("asterisk") << Box::None << "zeta*"
                              << "Elenco Clienti/Fornitori che cominciano per   ZETA*"
                              << QList<qint64> { 26 };
    QTest::newRow("question mark") << Box::None << "zeta?"
                                   << "Elenco Clienti/Fornitori che cominciano per   ZETA?"
                                   << QList<qint64> { 28 };
    // A double quote must neither end a string inside the query nor be dropped; dropping it would
    // list all the Zeta names.
    QTest::newRow("double quote") << Box::None << "zeta\""
                                  << "Elenco Clienti/Fornitori che cominciano per   ZETA\""
                                  << QList<qint64> { 29 };
    // The apostrophe is ignored on both sides: "l'a" becomes LA, which matches L'Ape (30) once its
    // own apostrophe is ignored, and Lape (31) as it stands.
    QTest::newRow("typed apostrophe is dropped")
        << Box::None << "l'a"
        << "Elenco Clienti/Fornitori che cominciano per   LA" << QList<qint64> { 30, 31 };
    QTest::newRow("apostrophe in the name ignored")
        << Box::Clienti << "dellacqua"
        << "Elenco CLienti che cominciano per   DELLACQUA" << QList<qint64> { 41 };
    // The name is stored as Élite, so its accented capital has to compare equal to a plain "e".
    QTest::newRow("accent folded") << Box::None << "elite"
                                   << "Elenco Clienti/Fornitori che cominciano per   ELITE"
                                   << QList<qint64> { 40 };
}

void TestFormRicercaCliente::filter()
{
    QFETCH(Box, checked);
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    QFETCH(QList<qint64>, ids);

    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    if (checked != Box::None)
        QTest::mouseClick(box(dialog.get(), checked), Qt::LeftButton);
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    // No wait follows the keys, so the dialog must have reloaded its list by the time the last key
    // event returns. Deferring the reload to a timer would break the checks below.
    QTest::keyClicks(edit, typed);

    QCOMPARE(grid(dialog.get())->caption(), caption);
    QCOMPARE(listedIds(dialog.get()), ids);
    // After a reload the first row becomes current and its id the chosen one. ids must not be
    // empty here, because first() needs an element; the case without matches is in
    // noMatchKeepsLastId().
    QCOMPARE(grid(dialog.get())->currentRowIndex(), 0);
    QCOMPARE(chosenId(dialog.get()), QString::number(ids.first()));
}

void TestFormRicercaCliente::pastedApostropheIsIgnored()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QGuiApplication::clipboard()->setText(QStringLiteral("l'a"));
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);

    // Pasted text stays in the field as it was, apostrophe included, yet the search ignores it, so
    // the filter can't rely on keystrokes being caught one by one.
    QCOMPARE(edit->text(), QStringLiteral("l'a"));
    QCOMPARE(listedIds(dialog.get()), (QList<qint64> { 30, 31 }));
}

void TestFormRicercaCliente::fornitoreIgnoresLetterCase_data()
{
    QTest::addColumn<Box>("checked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("suppliers") << Box::Fornitore << "" << QList<qint64> { 6, 4, 3 };
    QTest::newRow("suppliers ro") << Box::Fornitore << "ro" << QList<qint64> { 4, 3 };
    QTest::newRow("clients ro") << Box::Clienti << "ro" << QList<qint64> { 2, 5 };
}

void TestFormRicercaCliente::fornitoreIgnoresLetterCase()
{
    QFETCH(Box, checked);
    QFETCH(QString, typed);
    QFETCH(QList<qint64>, ids);
    {
        // The inner block makes the query and the connection object go out of scope before
        // removeDatabase(), which Qt requires: a connection still in use there draws a warning and
        // its queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mixedCase"));
        db.setDatabaseName(m_archive);
        QVERIFY(db.open());
        QSqlQuery update(db);
        // Gives two suppliers and two clients flags in mixed case; ELSE keeps the other rows as
        // they were, where leaving it out would set them to NULL.
        QVERIFY(update.exec(QStringLiteral("UPDATE clienti SET Fornitore = CASE ID WHEN 3 THEN 'Si' "
                                           "WHEN 4 THEN 'si' WHEN 2 THEN 'No' WHEN 5 THEN 'no' "
                                           "ELSE Fornitore END")));
        // There is no WHERE clause, so SQLite counts all the rows as affected, including those
        // given back their old value.
        QCOMPARE(update.numRowsAffected(), int(fixtureClients.size()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mixedCase"));

    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QTest::mouseClick(box(dialog.get(), checked), Qt::LeftButton);
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(listedIds(dialog.get()), ids);
}

void TestFormRicercaCliente::noMatchKeepsLastId()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ros"));
    // "ros" matches rossi mario (2) and Rossini Forniture (3); the first becomes the choice.
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("2"));

    QTest::keyClick(edit, Qt::Key_X);
    QVERIFY(listedIds(dialog.get()).isEmpty());
    QCOMPARE(grid(dialog.get())->currentRowIndex(), -1);
    // "rosx" matches nothing and no row is current, but the last id stays. The choice is thus kept
    // apart from the grid's current row, and Enter still accepts with 2.
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("2"));

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("2"));
}

void TestFormRicercaCliente::clearingTheText()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QTest::mouseClick(box(dialog.get(), Box::Fornitore), Qt::LeftButton);
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ro"));
    QCOMPARE(listedIds(dialog.get()).size(), 2);

    // Two backspaces take "ro" back to an empty field. The supplier filter must outlive the text
    // filter, so the list returns to the three suppliers and not to everybody.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(grid(dialog.get())->caption(), QStringLiteral("Elenco Fornitori"));
    QCOMPARE(listedIds(dialog.get()), (QList<qint64> { 6, 4, 3 }));
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("6"));
}

void TestFormRicercaCliente::clickingTheCheckedClientiBox()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QCheckBox *clienti = box(dialog.get(), Box::Clienti);
    QTest::mouseClick(clienti, Qt::LeftButton);
    QVERIFY(clienti->isChecked());
    QCOMPARE(grid(dialog.get())->caption(), QStringLiteral("Elenco CLienti"));

    // A second click on a checked box unchecks it and doesn't switch to the other one: neither
    // kind is filtered and the full list returns.
    QTest::mouseClick(clienti, Qt::LeftButton);
    QVERIFY(!clienti->isChecked());
    QVERIFY(!box(dialog.get(), Box::Fornitore)->isChecked());
    QCOMPARE(grid(dialog.get())->caption(), QStringLiteral("Elenco Clienti/Fornitori"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Ricerca Clienti"));
    QCOMPARE(listedIds(dialog.get()).size(), fixtureClients.size());
}

void TestFormRicercaCliente::fornitoreWhileClientiReloadsOnce()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QTest::mouseClick(box(dialog.get(), Box::Clienti), Qt::LeftButton);
    // Attached after the first click, so the reload which that click caused isn't counted.
    QSignalSpy refreshes(
        dialog->findChild<DataLookup *>(QStringLiteral("DataLookup")), &DataLookup::refreshed);

    QTest::mouseClick(box(dialog.get(), Box::Fornitore), Qt::LeftButton);
    // One click changes two boxes, checking Fornitore and unchecking Clienti, yet the list may be
    // read just once. Reloading on each box's own change would give 2.
    QCOMPARE(refreshes.size(), 1);
    QVERIFY(!box(dialog.get(), Box::Clienti)->isChecked());
    QVERIFY(box(dialog.get(), Box::Fornitore)->isChecked());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Ricerca Fornitori"));
    QCOMPARE(listedIds(dialog.get()), (QList<qint64> { 6, 4, 3 }));
}

void TestFormRicercaCliente::listFailure_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("archive removed") << "removed";
    QTest::newRow("archive overwritten") << "garbage";
}

void TestFormRicercaCliente::listFailure()
{
    QFETCH(QString, damage);
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    // The archive has to be read successfully first, so that the failure strikes a dialog already
    // in use.
    QCOMPARE(chosenId(dialog.get()), QStringLiteral("1"));

    QFile file(m_archive);
    if (damage == "removed") {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of "x" lack the header SQLite looks for, so the file exists but can't be read
        // as a database.
        file.write(QByteArray(4096, 'x'));
        file.close();
    }
    QLineEdit *edit = text(dialog.get());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_R);

    QCOMPARE(grid(dialog.get())->caption(), QStringLiteral("Impossibile leggere l'archivio dei clienti"));
    // The rows from the earlier reading must go, or stale clients would sit under a caption that
    // says the archive can't be read.
    QCOMPARE(grid(dialog.get())->rowCount(), 0);
    const QStringList entries = logEntries();
    // One failed reading writes one log entry. The count relies on the log being empty when the
    // run starts.
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().contains(
                 QStringLiteral("Errore nella Gestione dell'archivio: Funzione DataLookup\r\n")),
        qPrintable(entries.first()));

    // Still usable: the box reloads (and fails, logged once more), Esc cancels.
    QTest::mouseClick(box(dialog.get(), Box::Clienti), Qt::LeftButton);
    QCOMPARE(logEntries().size(), 2);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(chosenId(dialog.get()), QString());
}

void TestFormRicercaCliente::hoverBorders()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    auto *picture1 = dialog->findChild<QLabel *>(QStringLiteral("Picture1"));
    auto *picture2 = dialog->findChild<QLabel *>(QStringLiteral("Picture2"));
    // Reads both frames together, as { picture1, picture2 }, so each step also checks the picture
    // the mouse isn't on.
    auto bordered = [&] {
        return QList<bool> { picture1->frameShape() != QFrame::NoFrame,
            picture2->frameShape() != QFrame::NoFrame };
    };
    QCOMPARE(bordered(), (QList<bool> { false, false }));

    QTest::mouseMove(picture1);
    QCOMPARE(bordered(), (QList<bool> { true, false }));
    QTest::mouseMove(picture2);
    // Moving straight from one picture to the other leaves the first border on; a border goes when
    // the mouse passes over certain other widgets, not when it leaves the picture.
    QCOMPARE(bordered(), (QList<bool> { true, true }));
    QTest::mouseMove(dialog->findChild<QLabel *>(QStringLiteral("Label1")));
    // Label1 clears the border of Picture1 alone, the text field clears neither, and Label2 clears
    // that of Picture2.
    QCOMPARE(bordered(), (QList<bool> { false, true }));
    QTest::mouseMove(text(dialog.get()));
    QCOMPARE(bordered(), (QList<bool> { false, true }));
    QTest::mouseMove(dialog->findChild<QLabel *>(QStringLiteral("Label2")));
    QCOMPARE(bordered(), (QList<bool> { false, false }));
    QTest::mouseMove(picture1);
    // A point near the bottom left corner, meant for the dialog's own surface and not a child
    // widget; there both borders are cleared.
    QTest::mouseMove(dialog.get(), QPoint(5, dialog->height() - 3));
    QCOMPARE(bordered(), (QList<bool> { false, false }));
}

void TestFormRicercaCliente::addAllListedFromTheGridMenu()
{
    std::unique_ptr<FormRicercaCliente> dialog(openDialog());
    QTest::mouseClick(box(dialog.get(), Box::Fornitore), Qt::LeftButton);
    // A plain selection leaves this list empty; the menu entry is what fills it.
    QCOMPARE(dialog->allListed(), QStringList());

    // A right click on the grid, as the window system delivers it.
    QWidget *viewport = grid(dialog.get())->view()->viewport();
    const QPoint at = viewport->mapTo(dialog.get(), QPoint(20, 10));
    // Sent to the window and not to the widget: Qt makes the context menu event while handling a
    // window's mouse input, and a click sent to the viewport would skip that. The point therefore
    // has to be in the dialog's coordinates.
    QTest::mouseClick(dialog->windowHandle(), Qt::RightButton, {}, at);
    // The menu may appear some event loop turns later, so the check is repeated until it shows or
    // the time runs out.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(menu->actions().size(), 1);
    QAction *addAll = menu->actions().first();
    QCOMPARE(addAll->text(), QStringLiteral("Aggiungi tutti quelli elencati"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(addAll).center());

    // Every supplier listed, in the list's order; the dialog closed as by Select.
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->allListed(), (QStringList { "6", "4", "3" }));
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source and not in a header.
QTEST_MAIN(TestFormRicercaCliente)
#include "tst_formricercacliente.moc"
