/*
 * Checks how the recipients of a batch of letters are chosen and how several choices merge into
 * one list. initTestCase() writes a single archive that the tests only read, so they do not depend
 * on each other's order. Most results are reduced by lettersOf() to pairs of client and equipment
 * row and compared in sequence, since the order of the letters is part of what is promised. The
 * remaining tests cover the parsing of days, identifier lists and single client identifiers, and
 * need no archive.
 */
#include "archive/core/RecipientSelection.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/DatabaseError.h"
#include "tests/support/FixtureArchive.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

// Many recipients at once: by kind and name, by maintenance due, by a list
// of identifiers, and how the parts combine.
class TestRecipientSelection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before all other slots, unlike init(), which would run before each of
    // them.
    void initTestCase();

    void byName_data();
    void byName();
    void maintenanceDue_data();
    void maintenanceDue();
    void byIdsKeepsOrderAndNames();
    void combiningGivesEachClientOneLetter();
    void choiceRule_data();
    void choiceRule();
    void parseDay_data();
    void parseDay();
    void readIdentifiers_data();
    void readIdentifiers();
    void clientIdRule_data();
    void clientIdRule();

private:
    // Lives as long as the test object, so the archive inside it is there for all the tests and is
    // deleted at the end.
    QTemporaryDir m_dir;
    QString m_archive;
};

using Letters = QList<QPair<qint64, qint64>>; // client, equipment row

namespace {

// Keeps the order of the list. A letter without equipment gives 0 as its second number, so { 4, 0
// } is a plain letter to client 4.
Letters lettersOf(const QList<Recipient> &recipients)
{
    Letters letters;
    for (const Recipient &recipient : recipients)
        letters.append({ recipient.clientId.number(), recipient.autoid });
    return letters;
}

QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

void TestRecipientSelection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_archive = m_dir.filePath(QStringLiteral("archive.sqlite"));
    // The supplier mark is text in the column Fornitore. The clients below spell it "si", "SI" and
    // "Si" to show that case does not count.
    const auto client = [](qint64 id, const char *name, const char *fornitore = "NO") {
        FixtureArchive::Client c;
        c.id = id;
        c.ragioneSociale = QString::fromUtf8(name);
        c.extra = { { QStringLiteral("Fornitore"), QString::fromUtf8(fornitore) } };
        return c;
    };
    // The identifiers deliberately do not follow the names, so a result sorted by number cannot
    // pass for one sorted by name. "100% Ricambi" is there for the SQL wildcard in its name.
    const QList<FixtureArchive::Client> clients {
        client(1, "Rossi Mario"),
        client(2, "rossetti srl", "si"),
        client(3, "Alfa Impianti"),
        client(4, "Bianchi SpA", "SI"),
        client(5, "100% Ricambi"),
        client(6, "Rosa & Figli", "Si"),
        client(7, "Verdi"),
    };
    using E = FixtureArchive::Equipment;
    // `autoid` counts within one client: several clients below have a row 1.
    const auto row = [](qint64 client, qint64 autoid, const char *targa, const QDateTime &due) {
        E e;
        e.clienteId = client;
        e.autoid = autoid;
        e.targa = QString::fromLatin1(targa);
        e.manutenzione = due;
        return e;
    };
    // The dates sit around the edges of March 2026 and of the year 1900, the limits that
    // maintenanceDue() is asked about.
    const QList<E> equipment {
        row(1, 1, "AB123", at(2026, 3, 10)),
        row(1, 2, "CD456", at(2026, 3, 31, 17, 30)), // a time of day on the last day
        row(7, 1, "EF789", at(2026, 3, 10)), // same day as Rossi: after it by name
        row(4, 1, "GH000", at(1900, 6, 1)), // 1900 is "no date" in a letter
        row(4, 2, "GH001", at(1901, 1, 1)), row(2, 1, "IJ111", at(2026, 4, 1)), // the day after
        row(3, 1, "KL222", at(2026, 2, 28, 23, 59)), // the day before
        row(6, 1, "MN333", QDateTime()), // no date
        row(99, 1, "OP444", at(2026, 3, 15)), // nobody's
    };
    QString error;
    QVERIFY2(FixtureArchive::create(m_archive, clients, equipment, &error), qPrintable(error));
}

void TestRecipientSelection::byName_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("clienti");
    QTest::addColumn<bool>("fornitori");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QList<qint64>>("expected");

    // Sorted without regard to case: "rossetti srl" stands between "Rosa & Figli" and "Rossi
    // Mario". A plain byte order would put it last, after "Verdi".
    QTest::newRow("all, by name") << true << false << false << QString()
                                  << QList<qint64> { 5, 3, 4, 6, 2, 1, 7 };
    // "Clients" here means those not marked as suppliers, so 2, 4 and 6 are missing.
    QTest::newRow("clients") << false << true << false << QString() << QList<qint64> { 5, 3, 1, 7 };
    QTest::newRow("suppliers in any case")
        << false << false << true << QString() << QList<qint64> { 4, 6, 2 };
    // Asking for both kinds gives the same seven as asking for all.
    QTest::newRow("both kinds") << false << true << true << QString()
                                << QList<qint64> { 5, 3, 4, 6, 2, 1, 7 };
    // With no kind chosen, a prefix searches both kinds, again without regard to case: "ROS" finds
    // one client and two suppliers.
    QTest::newRow("prefix alone") << false << false << false << QStringLiteral("ROS")
                                  << QList<qint64> { 6, 2, 1 };
    // With a kind chosen, the prefix narrows it: Rossi Mario matches "ros" but is no supplier.
    QTest::newRow("suppliers by prefix")
        << false << false << true << QStringLiteral("ros") << QList<qint64> { 6, 2 };
    QTest::newRow("all by prefix") << true << false << false << QStringLiteral("b") << QList<qint64> { 4 };
    // No name starts with a percent sign. Passed to LIKE unescaped, the sign would match all seven
    // clients.
    QTest::newRow("wildcard is literal")
        << false << false << false << QStringLiteral("%") << QList<qint64> {};
    // The counterpart of the row above: an escaped percent sign must still find a name that really
    // contains one.
    QTest::newRow("literal percent") << false << false << false << QStringLiteral("100%")
                                     << QList<qint64> { 5 };
    // Empty criteria choose nobody, so a batch started without a choice does not write to the
    // whole archive.
    QTest::newRow("nothing asked") << false << false << false << QString() << QList<qint64> {};
}

void TestRecipientSelection::byName()
{
    QFETCH(bool, all);
    QFETCH(bool, clienti);
    QFETCH(bool, fornitori);
    QFETCH(QString, prefix);
    QFETCH(QList<qint64>, expected);

    SelectionCriteria criteria;
    criteria.all = all;
    criteria.clienti = clienti;
    criteria.fornitori = fornitori;
    criteria.prefix = prefix;
    const QList<Recipient> found = RecipientSelection::byName(ArchiveDatabase::open(m_archive), criteria);
    QList<qint64> ids;
    for (const Recipient &recipient : found) {
        // A choice by name gives plain letters, even for clients that have maintenance due.
        QVERIFY(!recipient.hasEquipment());
        QVERIFY(!recipient.name.isEmpty());
        // The row is read with the choice, and the letter is filled from it.
        QCOMPARE(recipient.client.RagioneSociale, recipient.name);
        // The stored ID and the identifier of the recipient must mean the same client; they are
        // compared as ClientId, so spelling does not matter.
        QCOMPARE(ClientId(recipient.client.ID), recipient.clientId);
        ids.append(recipient.clientId.number());
    }
    QCOMPARE(ids, expected);
}

void TestRecipientSelection::maintenanceDue_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<Letters>("expected");

    // On 10 March Rossi precedes Verdi by name, and Rossi's second vehicle follows on the 31st.
    // The row of client 99 also falls in March but is left out, because no such client exists.
    QTest::newRow("a month, by day then name")
        << QDate(2026, 3, 1) << QDate(2026, 3, 31) << Letters { { 1, 1 }, { 7, 1 }, { 1, 2 } };
    // The last day counts in full. The row is due at 17:30, so a limit at midnight of the 31st
    // would miss it, while 1 April must stay out.
    QTest::newRow("one day with a time") << QDate(2026, 3, 31) << QDate(2026, 3, 31) << Letters { { 1, 2 } };
    // The span also covers 1 June 1900, yet only the row of 1901 comes back: any date in 1900 is
    // taken as missing.
    QTest::newRow("1900 is no date, 1901 is")
        << QDate(1899, 12, 30) << QDate(1901, 1, 1) << Letters { { 4, 2 } };
    QTest::newRow("1900 alone") << QDate(1900, 1, 1) << QDate(1900, 12, 31) << Letters {};
    // One minute before midnight still belongs to 28 February.
    QTest::newRow("edges of a day") << QDate(2026, 2, 28) << QDate(2026, 2, 28) << Letters { { 3, 1 } };
    // A span that ends before it starts is empty; the two days are not swapped.
    QTest::newRow("reversed span") << QDate(2026, 3, 31) << QDate(2026, 3, 1) << Letters {};
}

void TestRecipientSelection::maintenanceDue()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(Letters, expected);

    const QList<Recipient> due
        = RecipientSelection::maintenanceDue(ArchiveDatabase::open(m_archive), { from, to });
    QCOMPARE(lettersOf(due), expected);
    for (const Recipient &letter : due) {
        QVERIFY(!letter.name.isEmpty());
        // A reminder is about one vehicle, so each one must carry its plate.
        QVERIFY(!letter.targa.isEmpty());
        QCOMPARE(letter.client.RagioneSociale, letter.name);
    }
}

void TestRecipientSelection::byIdsKeepsOrderAndNames()
{
    // Client 4 is asked for as "0004", and 42 is not in the archive. The answer has one entry for
    // each identifier, in the order given.
    const QList<Recipient> found = RecipientSelection::byIds(ArchiveDatabase::open(m_archive),
        { ClientId(QStringLiteral("7")), ClientId(QStringLiteral("0004")), ClientId(QStringLiteral("42")) });
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).name, QStringLiteral("Verdi"));
    // The recipient keeps the spelling of the request, while its record below holds the stored
    // "4".
    QCOMPARE(found.at(1).clientId.text(), QStringLiteral("0004")); // as given
    QCOMPARE(found.at(1).name, QStringLiteral("Bianchi SpA"));
    QCOMPARE(found.at(1).client.ID, QStringLiteral("4"));
    QCOMPARE(found.at(2).name, QString()); // not in the archive
    // An unknown client keeps its place in the list but is marked as not filled, so the caller can
    // report it.
    QVERIFY(!found.at(2).isFilled());
}

void TestRecipientSelection::combiningGivesEachClientOneLetter()
{
    const ArchiveDatabase archive = ArchiveDatabase::open(m_archive);
    QList<Recipient> letters;
    // "7" and "007" are the same client, so this adds one letter, { 7, 0 }.
    RecipientSelection::appendNew(letters,
        RecipientSelection::byIds(
            archive, { ClientId(QStringLiteral("7")), ClientId(QStringLiteral("007")) }));
    RecipientSelection::appendNew(
        letters, RecipientSelection::maintenanceDue(archive, { QDate(2026, 3, 1), QDate(2026, 3, 31) }));
    // The same reminders once more: each pair of client and row is already listed, so the list
    // must not change.
    RecipientSelection::appendNew(
        letters, RecipientSelection::maintenanceDue(archive, { QDate(2026, 3, 1), QDate(2026, 3, 31) }));
    SelectionCriteria suppliers;
    suppliers.fornitori = true;
    // By name the suppliers are 4, 6 and 2, none of them listed yet, so they go to the end in that
    // order.
    RecipientSelection::appendNew(letters, RecipientSelection::byName(archive, suppliers));
    SelectionCriteria everyone;
    everyone.all = true;
    // Of all seven clients only 5 and 3 are still missing; the others are skipped.
    RecipientSelection::appendNew(letters, RecipientSelection::byName(archive, everyone));

    // Given first; then each due row once (client 7 was given: its due
    // row's letter takes the place of the plain one); then the rest by
    // name, each client once.
    QCOMPARE(lettersOf(letters),
        (Letters { { 7, 1 }, { 1, 1 }, { 1, 2 }, { 4, 0 }, { 6, 0 }, { 2, 0 }, { 5, 0 }, { 3, 0 } }));
    // What the second reminders and the names added and skipped, for a notice.
    QList<Recipient> again = letters;
    // Tried on a copy, with plain letters for two clients that already have reminders.
    const RecipientSelection::Appended appended = RecipientSelection::appendNew(again,
        RecipientSelection::byIds(archive, { ClientId(QStringLiteral("1")), ClientId(QStringLiteral("7")) }));
    QCOMPARE(appended.added, 0);
    QCOMPARE(appended.alreadyListed, 2); // both have their reminders
    QVERIFY(appended.replaced.isEmpty());
}

// The one rule of a choice, which the window's list and the batch both
// follow: what the list holds after `before`, then `added`.
void TestRecipientSelection::choiceRule_data()
{
    QTest::addColumn<Letters>("before");
    QTest::addColumn<Letters>("added");
    QTest::addColumn<Letters>("after");
    QTest::addColumn<int>("alreadyListed");
    QTest::addColumn<int>("replaced");

    QTest::newRow("new clients") << Letters { { 1, 0 } } << Letters { { 2, 0 }, { 3, 0 } }
                                 << Letters { { 1, 0 }, { 2, 0 }, { 3, 0 } } << 0 << 0;
    QTest::newRow("client again") << Letters { { 1, 0 } } << Letters { { 1, 0 } } << Letters { { 1, 0 } } << 1
                                  << 0;
    // The reminder takes the place of the plain letter, so the client stays first. This counts as
    // replaced, not as already listed.
    QTest::newRow("reminder for a listed client")
        << Letters { { 1, 0 }, { 2, 0 } } << Letters { { 1, 5 } } << Letters { { 1, 5 }, { 2, 0 } } << 0 << 1;
    // Only the first reminder replaces the plain letter. The second finds none left to replace and
    // goes to the end, after client 2.
    QTest::newRow("two reminders for a listed client")
        << Letters { { 1, 0 }, { 2, 0 } } << Letters { { 1, 5 }, { 1, 6 } }
        << Letters { { 1, 5 }, { 2, 0 }, { 1, 6 } } << 0 << 1;
    // The reverse case: a plain letter adds nothing for a client who already gets a reminder.
    QTest::newRow("client with a reminder listed")
        << Letters { { 1, 5 } } << Letters { { 1, 0 } } << Letters { { 1, 5 } } << 1 << 0;
    // Two reminders are the same only if client and row both match, so { 1, 5 } is skipped and {
    // 1, 6 } is added.
    QTest::newRow("reminder again") << Letters { { 1, 5 } } << Letters { { 1, 5 }, { 1, 6 } }
                                    << Letters { { 1, 5 }, { 1, 6 } } << 1 << 0;
    // The rule also holds within the added list, since each item is compared with the list as it
    // stands by then: { 1, 0 } is added, { 1, 5 } replaces it, and the second { 1, 0 } is already
    // listed.
    QTest::newRow("one list with both")
        << Letters() << Letters { { 1, 0 }, { 1, 5 }, { 1, 0 } } << Letters { { 1, 5 } } << 1 << 1;
}

void TestRecipientSelection::choiceRule()
{
    QFETCH(Letters, before);
    QFETCH(Letters, added);
    QFETCH(Letters, after);
    QFETCH(int, alreadyListed);
    QFETCH(int, replaced);
    // Builds recipients without an archive: the rule needs only the client and the row, and the
    // name is made up from the number.
    const auto recipients = [](const Letters &letters) {
        QList<Recipient> made;
        for (const auto &[client, autoid] : letters)
            made.append({ ClientId::fromNumber(client), QStringLiteral("Cliente %1").arg(client), autoid });
        return made;
    };
    QList<Recipient> letters = recipients(before);
    const RecipientSelection::Appended appended = RecipientSelection::appendNew(letters, recipients(added));
    QCOMPARE(lettersOf(letters), after);
    QCOMPARE(appended.alreadyListed, alreadyListed);
    QCOMPARE(int(appended.replaced.size()), replaced);
}

// An invalid QDate in `expected` means that the text must be refused.
void TestRecipientSelection::parseDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("iso") << QStringLiteral("2026-03-31") << QDate(2026, 3, 31);
    QTest::newRow("italian") << QStringLiteral("31/03/2026") << QDate(2026, 3, 31);
    QTest::newRow("italian, short parts") << QStringLiteral("1/3/2026") << QDate(2026, 3, 1);
    QTest::newRow("no such day") << QStringLiteral("2026-02-30") << QDate();
    // Day and month are not swapped to make sense of an impossible month.
    QTest::newRow("no such month") << QStringLiteral("31/13/2026") << QDate();
    // A year of two digits is refused rather than assigned to a century.
    QTest::newRow("two-digit year") << QStringLiteral("31/03/26") << QDate();
    QTest::newRow("american order") << QStringLiteral("03-31-2026") << QDate();
    QTest::newRow("trailing text") << QStringLiteral("2026-03-31x") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TestRecipientSelection::parseDay()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // parseDay() returns an empty optional for a bad text; value_or() turns it into the invalid
    // QDate of the table.
    QCOMPARE(RecipientSelection::parseDay(text).value_or(QDate()), expected);
}

void TestRecipientSelection::readIdentifiers_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");

    // Blank lines are passed over, CR LF and a missing last line end are accepted, and repeats are
    // dropped by number: "0007" is the 7 already read, and the first spelling stays.
    QTest::newRow("blanks and repeats")
        << QByteArray("  12 \n\n7\r\n\t\n12\n0007\n3") << QStringList { "12", "7", "3" } << QString();
    // An empty file is a valid list without entries, not an error.
    QTest::newRow("empty file") << QByteArray() << QStringList {} << QString();
    QTest::newRow("bad line") << QByteArray("1\n\n2x\n") << QStringList {}
                              << QStringLiteral(
                                     "Identificativo cliente non valido alla riga 3 di elenco.txt: \"2x\"");
    QTest::newRow("two on a line")
        << QByteArray("1 2\n") << QStringList {}
        << QStringLiteral("Identificativo cliente non valido alla riga 1 di elenco.txt: \"1 2\"");
}

void TestRecipientSelection::readIdentifiers()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    // The buffer works directly on `content`, which must therefore outlive it.
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QString message;
    const std::optional<QList<ClientId>> ids
        = RecipientSelection::readIdentifiers(buffer, QStringLiteral("elenco.txt"), message);
    QCOMPARE(message, error);
    // Exactly one of the two comes back: a list, or a message that says why there is none.
    QCOMPARE(ids.has_value(), error.isEmpty());
    if (ids) {
        QStringList texts;
        for (const ClientId &id : *ids)
            texts.append(id.text());
        QCOMPARE(texts, expected);
    }
}

void TestRecipientSelection::clientIdRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("sameAs"); // another text for the same client, or empty

    QTest::newRow("digits") << "42" << true << qint64(42) << "42";
    QTest::newRow("leading zeros") << "0042" << true << qint64(42) << "42";
    QTest::newRow("blanks around") << " 42\t" << true << qint64(42) << "042";
    QTest::newRow("eighteen digits") << "999999999999999999" << true << qint64(999999999999999999) << "";
    // This number would still fit into a qint64, whose limit is about 9.2 times 10 to the 18th.
    // The rule counts digits, and 18 is the most allowed.
    QTest::newRow("nineteen digits") << "1000000000000000000" << false << qint64(0) << "";
    QTest::newRow("empty") << "" << false << qint64(0) << "";
    QTest::newRow("sign") << "-7" << false << qint64(0) << "";
    QTest::newRow("decimal") << "4.5" << false << qint64(0) << "";
    // Two invalid identifiers with the same text are equal to each other, although neither names a
    // client.
    QTest::newRow("trailing text") << "12abc" << false << qint64(0) << "12abc";
    QTest::newRow("injection") << "42 OR 1=1" << false << qint64(0) << "";
}

void TestRecipientSelection::clientIdRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, number);
    QFETCH(QString, sameAs);

    const ClientId id(text);
    QCOMPARE(id.isValid(), valid);
    QCOMPARE(id.number(), number);
    // Only the blanks around the text are removed; leading zeros stay, so "0042" has the number 42
    // but the text "0042".
    QCOMPARE(id.text(), text.trimmed());
    if (!sameAs.isEmpty()) {
        QCOMPARE(ClientId(sameAs), id);
        // Equal identifiers must have equal hashes, or "42" and "042" would count as two clients
        // in a QSet or as QHash keys.
        QCOMPARE(qHash(ClientId(sameAs)), qHash(id));
    }
    QVERIFY(!(ClientId(QStringLiteral("43")) == id));
    if (valid) {
        QCOMPARE(id.sqlValue(), QVariant(number));
    } else {
        // Such a text never reaches a query: no client has it.
        QVERIFY_THROWS_EXCEPTION(ParameterError, (void)id.sqlValue());
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRecipientSelection)
#include "tst_recipient_selection.moc"
