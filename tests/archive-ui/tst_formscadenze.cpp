/*
 * Checks the maintenance-due dialog without an archive: a fake clock fixes today, and a lambda
 * stands in for the search, recording the span asked for or returning chosen recipients. Dates go
 * in through the two text fields; the dialog turns them into a DateSpan, calls the lambda, and
 * shows the outcome in LabelTrovati and in whether CmdAggiungi is enabled. The constructor already
 * runs the first search, so the clock must be set before the dialog is built.
 */
#include "archive/ui/FormScadenze.h"
#include "platform/database/DatabaseError.h"
#include "tests/support/FakeServices.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The maintenance-due dialog: its two days from the clock, the count of
// clients found, and what it hands back.
class TestFormScadenze : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheNextThirtyDays();
    void countsClientsAndTheirLetters();
    void refusesWhenTheArchiveFails();
    void typedDatesAreTaken_data();
    void typedDatesAreTaken();
};

namespace {

// Rows with equal id but different autoid stand for several letters to one client, which is what
// the count of clients has to see through.
Recipient row(const char *id, qint64 autoid)
{
    return { ClientId(QString::fromLatin1(id)), QStringLiteral("Cliente %1").arg(QLatin1String(id)), autoid,
        {} };
}

} // namespace

void TestFormScadenze::opensOnTheNextThirtyDays()
{
    FakeClock clock;
    // One minute before midnight: the span must start on the clock's own day. Thirty days on from
    // 16 December crosses the year, 16 + 30 - 31 = 15 January.
    clock.time = QDateTime(QDate(2026, 12, 16), QTime(23, 59));
    // Declared before the dialog, as the clock is, so both outlive it; the lambda holds a
    // reference to this list.
    QList<DateSpan> asked;
    FormScadenze dialog(clock, [&](const DateSpan &span) {
        asked.append(span);
        return QList<Recipient> {};
    });
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("TextDal"))->text(), QStringLiteral("16/12/2026"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("TextAl"))->text(), QStringLiteral("15/01/2027"));
    // Filling the two fields at the start must not set off searches of its own: one search in
    // total, with both days in place.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().from, QDate(2026, 12, 16));
    QCOMPARE(asked.first().to, QDate(2027, 1, 15));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"))->text(),
        QStringLiteral("Nessun cliente trovato"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi"))->isEnabled());
}

void TestFormScadenze::countsClientsAndTheirLetters()
{
    FakeClock clock;
    clock.time = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    const QList<Recipient> due { row("7", 1), row("7", 2), row("42", 3) };
    FormScadenze dialog(clock, [&](const DateSpan &span) {
        // The opening span runs from 1 to 31 March and so gets all three rows; an earlier end gets
        // one. The answer thus tells which date the dialog used.
        return span.to >= QDate(2026, 3, 31) ? due : QList<Recipient> { due.first() };
    });
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"));
    // Ids 7, 7 and 42 make two clients but three letters. The letters are mentioned when their
    // number differs from that of the clients; with one of each, as below, the text is singular
    // and leaves them out.
    QCOMPARE(label->text(), QStringLiteral("2 clienti trovati, 3 lettere"));
    dialog.findChild<QLineEdit *>(QStringLiteral("TextAl"))->setText(QStringLiteral("10/03/2026"));
    QCOMPARE(label->text(), QStringLiteral("1 cliente trovato"));
    // The ISO form is accepted besides dd/mm/yyyy. Were it refused, found() at the end couldn't
    // equal the full list, since the previous search gave one row.
    dialog.findChild<QLineEdit *>(QStringLiteral("TextAl"))->setText(QStringLiteral("2026-04-01"));

    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.found(), due);
}

void TestFormScadenze::refusesWhenTheArchiveFails()
{
    FakeClock clock;
    clock.time = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    // The return type is written out because a body that just throws would be deduced as void. The
    // exception must be caught inside the dialog, even during construction.
    FormScadenze dialog(clock, [](const DateSpan &) -> QList<Recipient> {
        throw DatabaseError(QStringLiteral("archivio illeggibile"));
    });
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"))->text(),
        QStringLiteral("Impossibile leggere l'archivio dei clienti"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi"))->isEnabled());
    QCOMPARE(dialog.found(), QList<Recipient>());
}

void TestFormScadenze::typedDatesAreTaken_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("reach"); // how the user gets into the field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected"); // invalid: refused, and `said` says why
    QTest::addColumn<QString>("said");
    // 4 pixels from the left edge lands on the day, 4 from the right after the year; the typed
    // date must replace the old text wherever the click falls.
    QTest::newRow("Dal, clicked on the day") << "TextDal"
                                             << "click day"
                                             << "01/01/2026" << QDate(2026, 1, 1) << QString();
    QTest::newRow("Dal, clicked at the end") << "TextDal"
                                             << "click end"
                                             << "01/01/2026" << QDate(2026, 1, 1) << QString();
    QTest::newRow("Al, by Tab") << "TextAl"
                                << "tab"
                                << "28/02/2027" << QDate(2027, 2, 28) << QString();
    QTest::newRow("one-digit day and month") << "TextAl"
                                             << "click day"
                                             << "5/3/2027" << QDate(2027, 3, 5) << QString();
    // Two different refusals: this text has the right form but names a day that doesn't exist,
    // while the next isn't in the form at all.
    QTest::newRow("no such day") << "TextAl"
                                 << "click day"
                                 << "31/02/2027" << QDate() << "Il giorno 31/02/2027 non esiste";
    QTest::newRow("not a day") << "TextAl"
                               << "click day"
                               << "31 febbraio" << QDate() << "Scrivere i giorni come gg/mm/aaaa";
    // "Dal" stays at 16/12/2026 from the clock, so an "Al" of 1 December comes before it.
    QTest::newRow("reversed") << "TextAl"
                              << "click day"
                              << "01/12/2026" << QDate()
                              << "Il giorno \"Dal\" viene dopo il giorno \"Al\": scambiarli";
}

void TestFormScadenze::typedDatesAreTaken()
{
    QFETCH(QString, field);
    QFETCH(QString, reach);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    QFETCH(QString, said);
    FakeClock clock;
    clock.time = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    QList<DateSpan> asked;
    FormScadenze dialog(clock, [&](const DateSpan &span) {
        asked.append(span);
        return QList<Recipient> { row("7", 1) };
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edit = dialog.findChild<QLineEdit *>(field);
    if (reach == "tab") {
        auto *dal = dialog.findChild<QLineEdit *>(QStringLiteral("TextDal"));
        // Tab is pressed from "Dal", so this row also fixes the tab order: "Al" has to come next.
        QTest::mouseClick(dal, Qt::LeftButton, {}, QPoint(4, dal->height() / 2));
        QTest::keyClick(dal, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
    } else {
        const QPoint at = reach == "click day" ? QPoint(4, edit->height() / 2)
                                               : QPoint(edit->width() - 4, edit->height() / 2);
        QTest::mouseClick(edit, Qt::LeftButton, {}, at);
    }
    // Drops the searches made so far, so that what is recorded from here on comes from the typing.
    asked.clear();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);

    // Exactly the typed text, with nothing left of the old date and no reformatting on leaving the
    // field: "5/3/2027" stays without zeros.
    QCOMPARE(edit->text(), typed);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"));
    auto *add = dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi"));
    if (!expected.isValid()) {
        QCOMPARE(label->text(), said);
        QVERIFY(!add->isEnabled());
        // A refused text has no span to compare, so the checks below don't apply.
        return;
    }
    QVERIFY(!asked.isEmpty());
    // The last search counts, however many the single keystrokes caused on the way.
    QCOMPARE(field == "TextDal" ? asked.last().from : asked.last().to, expected);
    QCOMPARE(label->text(), QStringLiteral("1 cliente trovato"));
    QVERIFY(add->isEnabled());
}

QTEST_MAIN(TestFormScadenze)
#include "tst_formscadenze.moc"
