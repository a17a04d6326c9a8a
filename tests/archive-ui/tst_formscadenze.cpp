/*
 * Drives the dialog without a real archive: a FakeClock fixes today, and a lambda answers each
 * search with chosen rows or an exception. The constructor already runs one search over the
 * opening span, and changing the end day runs another, so label and button can be checked before
 * the window is shown. Widgets are found by object name, which ties these tests to the names the
 * dialog gives them.
 */
#include "archive/ui/FormScadenze.h"
#include "platform/database/DatabaseError.h"
#include "tests/support/FakeServices.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The maintenance-due dialog: its two days from the clock, the count of
// clients found, and what it hands back.
class TestFormScadenze : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheNextThirtyDays();
    void countsClientsNotRows();
    void refusesWhenTheArchiveFails();
};

namespace {

Recipient row(const char *id, qint64 autoid)
{
    return { ClientId(QString::fromLatin1(id)), QStringLiteral("Cliente %1").arg(QLatin1String(id)), autoid,
        {} };
}

} // namespace

void TestFormScadenze::opensOnTheNextThirtyDays()
{
    FakeClock clock;
    // One minute before midnight, so the span must come from the date alone; 16 December plus 30
    // days crosses the year to 15 January 2027.
    clock.time = QDateTime(QDate(2026, 12, 16), QTime(23, 59));
    QList<DateSpan> asked;
    FormScadenze dialog(clock, [&](const DateSpan &span) {
        asked.append(span);
        return QList<Recipient> {};
    });
    QCOMPARE(dialog.findChild<QDateEdit *>(QStringLiteral("TextDal"))->date(), QDate(2026, 12, 16));
    QCOMPARE(dialog.findChild<QDateEdit *>(QStringLiteral("TextAl"))->date(), QDate(2027, 1, 15));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().from, QDate(2026, 12, 16));
    QCOMPARE(asked.first().to, QDate(2027, 1, 15));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"))->text(), QStringLiteral("Nessun cliente trovato"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi"))->isEnabled());
}

void TestFormScadenze::countsClientsNotRows()
{
    FakeClock clock;
    clock.time = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    // Three rows but two clients, since client 7 is due twice: the label must say 2.
    const QList<Recipient> due { row("7", 1), row("7", 2), row("42", 3) };
    FormScadenze dialog(clock, [&](const DateSpan &span) {
        // The opening span ends on 31 March (1 March plus 30 days) and gets all three rows; an end
        // of 10 March gets one, and 1 April gets three again.
        return span.to >= QDate(2026, 3, 31) ? due : QList<Recipient> { due.first() };
    });
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"));
    QCOMPARE(label->text(), QStringLiteral("2 clienti trovati"));
    dialog.findChild<QDateEdit *>(QStringLiteral("TextAl"))->setDate(QDate(2026, 3, 10));
    QCOMPARE(label->text(), QStringLiteral("1 cliente trovato"));
    dialog.findChild<QDateEdit *>(QStringLiteral("TextAl"))->setDate(QDate(2026, 4, 1));

    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The rows come back whole, both of client 7 included; the merging concerns the label's count.
    QCOMPARE(dialog.found(), due);
}

void TestFormScadenze::refusesWhenTheArchiveFails()
{
    FakeClock clock;
    clock.time = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    FormScadenze dialog(clock, [](const DateSpan &) -> QList<Recipient> {
        // The label is expected to show the dialog's own sentence, not this text.
        throw DatabaseError(QStringLiteral("archivio illeggibile"));
    });
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("LabelTrovati"))->text(),
        QStringLiteral("Impossibile leggere l'archivio dei clienti"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("CmdAggiungi"))->isEnabled());
    QCOMPARE(dialog.found(), QList<Recipient>());
}

QTEST_MAIN(TestFormScadenze)
#include "tst_formscadenze.moc"
