/*
 * Checks the table of merge fields, the text a date takes in a letter, and the two example
 * prototypes, without an office or an archive. Most tests are table driven: Qt Test runs a slot
 * once for each row that the slot of the same name ending in _data has added. The field rows take
 * their values from two made-up records whose texts all differ, so a field wired to the wrong
 * member gives a wrong value. The date rows change the process-wide default locale for the length
 * of one call and put it back.
 */
#include "merge/core/DateText.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/core/PrototypeCheck.h"
#include "platform/document/TextDocument.h"

#include <QLocale>
#include <QSet>
#include <QTest>

class TestMergeCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void fieldsInDesignerOrder_data();
    void fieldsInDesignerOrder();
    void stepsCoverEveryFieldOnce();
    void typedMarkersMatchSearchedIgnoringCase();
    void groupNodes();
    void dateText_data();
    void dateText();
    void examplesUseEveryField_data();
    void examplesUseEveryField();

private:
    static ClientRecordData distinctClient();
    static EquipmentRecordData distinctEquipment();
};

// The values go in by position, so their order has to follow the members of ClientRecordData. No
// two are alike: a field that reads its neighbour's member returns, say, "tel2" for "tel1" and
// fails its row.
ClientRecordData TestMergeCatalogue::distinctClient()
{
    return { QStringLiteral("id"), QStringLiteral("ragione"), QStringLiteral("indirizzo"),
        QStringLiteral("citta"), QStringLiteral("provincia"), QStringLiteral("cap"), QStringLiteral("piva"),
        QStringLiteral("cf"), QStringLiteral("tel1"), QStringLiteral("tel2"), QStringLiteral("cell"),
        QStringLiteral("note"), QStringLiteral("mail"), QStringLiteral("codcli") };
}

// The note is "noteattr" because the client's record already holds "note"; equal texts would hide
// a field that reads the wrong record. The date lies after 1900, as earlier ones are written as
// empty text.
EquipmentRecordData TestMergeCatalogue::distinctEquipment()
{
    EquipmentRecordData equipment;
    equipment.Modello = QStringLiteral("modello");
    equipment.Dati = QStringLiteral("dati");
    equipment.Codice = QStringLiteral("codice");
    equipment.Note = QStringLiteral("noteattr");
    equipment.Colonna6 = QStringLiteral("colonna6");
    equipment.DataProssimaManutenzione = QDateTime(QDate(2030, 1, 2), QTime(0, 0));
    return equipment;
}

void TestMergeCatalogue::fieldsInDesignerOrder_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("position");

    // Made with the function the field is expected to use, under the same locale, so this row
    // checks which date is read and not how it is written. The dateText rows check the writing.
    const QString date = letterDateText(distinctEquipment().DataProssimaManutenzione);
    int position = 0;
    // The counter is captured by reference and goes up with each call, so the order of the calls
    // below is itself the expected order of the catalogue. Attrezzatura_Modello is the fourth call
    // and must be found at index 3, although its step is 15.
    const auto row = [&position](bool client, const char *key, const char *caption, const char *marker,
                         const QString &value, int step) {
        QTest::newRow(key) << client << QString::fromUtf8(key) << QString::fromUtf8(caption)
                           << QString::fromUtf8(marker) << value << step << position++;
    };
    row(true, "ID", "Identificativo", R"(//ID\\)", "id", 1);
    // Key and marker differ in the case of the last letter. The same holds for citta and Email,
    // and typedMarkersMatchSearchedIgnoringCase names these three.
    row(true, "CodCLi", "Codice Personale", R"(//CodCLI\\)", "codcli", 2);
    row(true, "RagioneSociale", "Ragione Sociale", R"(//RagioneSociale\\)", "ragione", 3);
    row(false, "Attrezzatura_Modello", "Modello Attrezzatura", R"(//Attrezzatura_Modello\\)", "modello", 15);
    row(false, "Attrezzatura_Dati", "Dati Attrezz.", R"(//Attrezzatura_Dati\\)", "dati", 16);
    // Step 19 stands before steps 17 and 18: the place in the list and the step are separate
    // orders, and neither can be worked out from the other.
    row(false, "Attrezzatura_Codice", "Codice Attrezz.", R"(//Attrezzatura_Codice\\)", "codice", 19);
    row(false, "Attrezzatura_Note", "Note Attrezz.", R"(//Attrezzatura_Note\\)", "noteattr", 17);
    row(false, "Attrezzatura_DataProssimaManutenzione", "Data Scadenza Manutenzione",
        R"(//Attrezzatura_DataProssimaManutenzione\\)", date, 18);
    row(true, "Indirizzo", "Indirizzo", R"(//Indirizzo\\)", "indirizzo", 4);
    row(true, "citta", "Citta", R"(//Citta\\)", "citta", 5);
    row(true, "Provincia", "Provincia", R"(//Provincia\\)", "provincia", 6);
    row(true, "Cap", "Cap", R"(//Cap\\)", "cap", 7);
    row(true, "PartitaIva", "Partita Iva", R"(//PartitaIva\\)", "piva", 8);
    row(true, "codicefiscale", "Codice Fiscale", R"(//codicefiscale\\)", "cf", 9);
    row(true, "tele1", "Telefono", R"(//tele1\\)", "tel1", 10);
    row(true, "tele2", "Tel 2/Fax", R"(//tele2\\)", "tel2", 11);
    row(true, "cellu", "Cellulare", R"(//cellu\\)", "cell", 12);
    row(true, "Email", "EMAIL", R"(//EMail\\)", "mail", 14);
    row(true, "NoteCliente", "Note sul Cliente", R"(//NoteCliente\\)", "note", 13);
}

void TestMergeCatalogue::fieldsInDesignerOrder()
{
    QFETCH(bool, client);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(QString, marker);
    QFETCH(QString, value);
    QFETCH(int, step);
    QFETCH(int, position);

    const QList<MarkerField> &fields = MarkerCatalogue::fields();
    // Together with the 19 rows, each found at a position of its own, this leaves no room for a
    // field that no row describes.
    QCOMPARE(fields.size(), 19);
    int index = -1;
    // Stops at the first match, since index is then no longer negative. A key that is missing
    // leaves -1, which the check after the loop reports by name.
    for (int i = 0; i < fields.size() && index < 0; ++i) {
        if (fields.at(i).designerKey == key)
            index = i;
    }
    QVERIFY2(index >= 0, qPrintable(key));
    QCOMPARE(index, position);
    const MarkerField &field = fields.at(index);
    QCOMPARE(field.group, client ? MarkerField::Group::Client : MarkerField::Group::Equipment);
    QCOMPARE(field.caption, caption);
    QCOMPARE(field.searchedMarker, marker);
    QCOMPARE(field.step, step);
    QCOMPARE(field.value(distinctClient(), distinctEquipment()), value);
}

// Joins the client fields and then the equipment fields, each in step order. The result equals 1
// to 19 only if the client steps come first, each list is sorted, and no step is missing or used
// twice.
void TestMergeCatalogue::stepsCoverEveryFieldOnce()
{
    QStringList designerOrder;
    for (const MarkerField &field : MarkerCatalogue::fields())
        designerOrder.append(field.designerKey);
    QList<int> steps;
    for (const auto group : { MarkerField::Group::Client, MarkerField::Group::Equipment }) {
        for (const MarkerField &field : MarkerCatalogue::inStepOrder(group))
            steps.append(field.step);
    }
    QList<int> expected;
    for (int step = 1; step <= 19; ++step)
        expected.append(step);
    QCOMPARE(steps, expected);
    // A set drops repeated keys, so two fields with the same key would leave 18.
    QCOMPARE(QSet<QString>(designerOrder.begin(), designerOrder.end()).size(), 19);
}

// The typed marker is the designer key between two slashes and two backslashes. The searched one
// may differ from it in case only, and for equipment fields not even in that.
void TestMergeCatalogue::typedMarkersMatchSearchedIgnoringCase()
{
    QStringList differInCase;
    for (const MarkerField &field : MarkerCatalogue::fields()) {
        QCOMPARE(field.typedMarker(), QStringLiteral("//") + field.designerKey + QStringLiteral("\\\\"));
        QCOMPARE(field.typedMarker().compare(field.searchedMarker, Qt::CaseInsensitive), 0);
        if (field.typedMarker() != field.searchedMarker)
            differInCase.append(field.designerKey);
        if (field.group == MarkerField::Group::Equipment)
            QCOMPARE(field.searchedMarker, field.typedMarker());
    }
    // The list sits in parentheses because the macro would take the commas between its braces as
    // separators of its own arguments.
    QCOMPARE(differInCase,
        QStringList({ QStringLiteral("CodCLi"), QStringLiteral("citta"), QStringLiteral("Email") }));
}

void TestMergeCatalogue::groupNodes()
{
    QCOMPARE(MarkerCatalogue::rootKey, QStringLiteral("father"));
    QCOMPARE(MarkerCatalogue::rootCaption, QStringLiteral("Cliente"));
    QCOMPARE(MarkerCatalogue::equipmentGroupKey, QStringLiteral("Auto_"));
    QCOMPARE(MarkerCatalogue::equipmentGroupCaption, QStringLiteral("Attrezzature del cliente"));
}

// Under the locale of each row, whatever the machine's own: C and POSIX stand
// for a machine set up without one and give Italian.
void TestMergeCatalogue::dateText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("text");

    // Two midnights and one time of day: at midnight the text is the date alone, otherwise hours
    // and minutes follow it, as in 30/09/2027 14:30.
    const QDateTime march15(QDate(2027, 3, 15), QTime(0, 0));
    const QDateTime february1901(QDate(1901, 2, 3), QTime(0, 0));
    const QDateTime afternoon(QDate(2027, 9, 30), QTime(14, 30));
    QTest::newRow("it: midnight") << "it_IT" << march15 << "15/03/2027";
    QTest::newRow("it: 1901") << "it_IT" << february1901 << "03/02/1901";
    // The limit from both sides: the first day of 1901 is written, while one minute before it, on
    // the last day of 1900, the text is empty.
    QTest::newRow("it: first day of 1901")
        << "it_IT" << QDateTime(QDate(1901, 1, 1), QTime(0, 0)) << "01/01/1901";
    QTest::newRow("it: time of day") << "it_IT" << afternoon << "30/09/2027 14:30";
    QTest::newRow("it: last day of 1900") << "it_IT" << QDateTime(QDate(1900, 12, 31), QTime(23, 59)) << "";
    QTest::newRow("it: empty date 1899-12-30")
        << "it_IT" << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "";
    QTest::newRow("it: invalid") << "it_IT" << QDateTime() << "";
    QTest::newRow("C: midnight") << "C" << march15 << "15/03/2027";
    QTest::newRow("C: time of day") << "C" << afternoon << "30/09/2027 14:30";
    QTest::newRow("POSIX: 1901") << "POSIX" << february1901 << "03/02/1901";
    // A short date with the year in four digits: 2027 and not 27, and 1901 cannot be taken for
    // 2001.
    QTest::newRow("en_US: midnight") << "en_US" << march15 << "3/15/2027";
    QTest::newRow("en_US: 1901") << "en_US" << february1901 << "2/3/1901";
    QTest::newRow("en_US: time of day") << "en_US" << afternoon << "9/30/2027 2:30 PM";
    QTest::newRow("en_US: 1900") << "en_US" << QDateTime(QDate(1900, 6, 1), QTime(0, 0)) << "";
}

void TestMergeCatalogue::dateText()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, date);
    QFETCH(QString, text);

    // A default-constructed QLocale is a copy of the current default, which is what has to be put
    // back.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString written = letterDateText(date);
    // Restored before the comparison, because a failing QCOMPARE returns from the method at once
    // and would leave the row's locale to the tests after it.
    QLocale::setDefault(saved);
    QCOMPARE(written, text);
}

void TestMergeCatalogue::examplesUseEveryField_data()
{
    QTest::addColumn<QString>("example");
    // The macro has to expand to a string literal: the compiler joins it with the path that
    // follows.
    QTest::newRow("letter") << QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt");
    QTest::newRow("fax") << QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Fax di esempio.odt");
}

// The examples show what a prototype can hold: every field, as the field
// tree types it, in the main text.
void TestMergeCatalogue::examplesUseEveryField()
{
    QFETCH(QString, example);
    const std::unique_ptr<TextDocument> document = TextDocument::open(example);
    // The line break between paragraphs keeps a marker from being found across the end of one and
    // the start of the next.
    const QString text = document->paragraphTexts().join(QLatin1Char('\n'));
    for (const MarkerField &field : MarkerCatalogue::fields())
        QVERIFY2(text.contains(field.typedMarker()), qPrintable(field.typedMarker()));
    // And nothing the check before a run would stop at.
    for (const MarkerSuspect &suspect : PrototypeCheck::ofPrototype(document->copy(document->range())))
        QFAIL(qPrintable(suspect.line()));
}

QTEST_GUILESS_MAIN(TestMergeCatalogue)
#include "tst_merge_catalogue.moc"
