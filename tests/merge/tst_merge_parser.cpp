/*
 * Runs Parser against a real document and a temporary SQLite archive and checks which markers it
 * replaces, what it leaves alone and when it asks for a piece of equipment. Most tests go through
 * fill(), which pastes a prototype into an empty document, lets Parser work on the pasted range
 * and returns the non-empty paragraphs. fill() also leaves Parser's result in m_filled and the
 * changed recipient in m_letter. The last two tests paste by hand because they need the output
 * document itself. The archive is created once, while init() restores the shared state before
 * every test function and data row.
 */
#include "archive/core/Archive.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/core/DateText.h"
#include "merge/core/Parser.h"
#include "platform/core/AppPaths.h"
#include "platform/document/TextDocument.h"
#include "tests/merge/FakeRunObserver.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/odf/OdfFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// One recipient's copy filled by Parser, on the real document engine and a
// small SQLite archive.
class TestMergeParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name ending in _data: the latter builds a
    // table, and the test body then runs once per row.
    void replacesMarkers_data();
    void replacesMarkers();
    void everyOccurrence();
    void valuesHoldingMarkers_data();
    void valuesHoldingMarkers();
    void missingClientKeepsMarkers();
    void progressNamesTheClient();
    void equipment_data();
    void equipment();
    void chooserFindsOnlyTheClientId();
    void noEquipmentMarkerReadsNoEquipment();
    void maintenanceDate_data();
    void maintenanceDate();
    void onlyInsideItsOwnCopy();
    void headerMarkersStay();

private:
    // The prototype's paragraphs after Parser filled them for the client.
    QStringList fill(const QStringList &prototype, const QString &clientId, qint64 presetRow = 0);
    std::unique_ptr<TextDocument> openPrototype(const QStringList &paragraphs, const QString &header = {});

    // Holds the archives, the prototypes and the log, and deletes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    FakeRunObserver m_view;
    QString m_archivePath; // what fill() reads
    bool m_filled = false; // what fill() made of its letter
    Recipient m_letter;
    // Numbers the prototype files. init() leaves it alone, so no path is written twice in a run.
    int m_files = 0;
};

namespace {

// Drops empty paragraphs so that comparisons see only text: {"", "Rossi", ""} becomes {"Rossi"}. A
// paragraph whose markers were all filled with nothing disappears too, so a test that expects an
// empty value has to allow for an empty list.
QStringList withoutEmpty(QStringList texts)
{
    texts.removeAll(QString());
    return texts;
}

} // namespace

void TestMergeParser::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The log is looked up through AppPaths, so the program folder has to point into the temporary
    // directory before a test reads or removes it.
    AppPaths::setProgramFolder(m_dir.path());
    QString error;
    QVERIFY2(
        MergeArchive::create(m_dir.filePath(QStringLiteral("archive.sqlite")), &error), qPrintable(error));
}

void TestMergeParser::init()
{
    // noEquipmentMarkerReadsNoEquipment() points this at another archive, so it is set back here.
    m_archivePath = m_dir.filePath(QStringLiteral("archive.sqlite"));
    m_view = FakeRunObserver();
    // A log found during a test must come from that test. When there is no file yet, remove() only
    // returns false.
    QFile::remove(AppPaths::inProgramFolder(QStringLiteral("Log.txt")));
}

std::unique_ptr<TextDocument> TestMergeParser::openPrototype(
    const QStringList &paragraphs, const QString &header)
{
    const QString path = m_dir.filePath(QStringLiteral("prototype-%1.odt").arg(++m_files));
    OdfFixture::letter(paragraphs, header).write(path);
    return TextDocument::open(path);
}

// The steps depend on each other: paste() returns the range of the new copy, and that range tells
// Parser where it may replace. A presetRow of 0 means that no equipment was chosen in advance.
QStringList TestMergeParser::fill(const QStringList &prototype, const QString &clientId, qint64 presetRow)
{
    const std::unique_ptr<TextDocument> source = openPrototype(prototype);
    const std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    const TextRange copy = output->paste(output->range().collapsedToEnd(), source->copy(source->range()));
    Recipient letter { ClientId(clientId), {}, presetRow };
    m_filled = Parser(Archive(m_archivePath), letter, *output, copy, m_view);
    // Taken after the call, so it holds what Parser put into the recipient and not just the client
    // ID passed in.
    m_letter = letter;
    return withoutEmpty(output->paragraphTexts());
}

// Raw strings keep both closing backslashes, so a marker is two slashes, a key and two
// backslashes. The rows show that the case of the key does not matter, and that text which is not
// an exact known marker stays as it is.
void TestMergeParser::replacesMarkers_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ID") << R"(//ID\\)"
                        << "1";
    QTest::newRow("designer CodCLi") << R"(//CodCLi\\)"
                                     << "C001";
    QTest::newRow("searched CodCLI") << R"(//CodCLI\\)"
                                     << "C001";
    QTest::newRow("designer citta") << R"(//citta\\)"
                                    << "Bologna";
    QTest::newRow("designer Email") << R"(//Email\\)"
                                    << "rossi@example.it";
    QTest::newRow("all lower case") << R"(//ragionesociale\\)"
                                    << "Rossi Mario S.r.l.";
    QTest::newRow("all upper case") << R"(//INDIRIZZO\\)"
                                    << "Via Roma 1";
    // No blanks separate the markers from their surroundings: "CAP", 40121, "-", BO and "." must
    // join up without losing a character.
    QTest::newRow("against other text") << R"(CAP//Cap\\-//Provincia\\.)"
                                        << "CAP40121-BO.";
    QTest::newRow("tax codes") << R"(//PartitaIva\\ //codicefiscale\\)"
                               << "01234567890 RSSMRA80A01A944X";
    QTest::newRow("telephones") << R"(//tele1\\ / //tele2\\ / //cellu\\)"
                                << "051 111111 / 051 222222 / 333 1234567";
    QTest::newRow("note") << R"(Note: //NoteCliente\\)"
                          << "Note: Cliente storico";
    QTest::newRow("equipment")
        << R"(//Attrezzatura_Modello\\, //Attrezzatura_Dati\\, //Attrezzatura_Codice\\, )"
           R"(//Attrezzatura_Note\\)"
        << "Caldaia Alfa, Dati Caldaia Alfa, COD-1, Note Caldaia Alfa";
    // From here on the expected text equals the input: a single closing backslash, a blank after
    // the slashes and unknown keys do not make a marker.
    QTest::newRow("one backslash") << R"(//RagioneSociale\)"
                                   << R"(//RagioneSociale\)";
    QTest::newRow("blank inside") << R"(// RagioneSociale\\)"
                                  << R"(// RagioneSociale\\)";
    QTest::newRow("unknown key") << R"(//Fido\\)"
                                 << R"(//Fido\\)";
    QTest::newRow("group key") << R"(//Auto_\\ //father\\)"
                               << R"(//Auto_\\ //father\\)";
}

void TestMergeParser::replacesMarkers()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, expected);
    QCOMPARE(fill({ paragraph }, MergeArchive::fullClient), QStringList { expected });
}

void TestMergeParser::everyOccurrence()
{
    const QStringList filled = fill({ QStringLiteral(R"(//RagioneSociale\\ e //RagioneSociale\\)"),
                                        QStringLiteral(R"(ancora //ragionesociale\\)") },
        MergeArchive::fullClient);
    QCOMPARE(filled,
        QStringList({ QStringLiteral("Rossi Mario S.r.l. e Rossi Mario S.r.l."),
            QStringLiteral("ancora Rossi Mario S.r.l.") }));
}

// These clients have marker text inside their stored values, so the rows fix the order of the
// replacement steps. In the second row the two markers give two copies of the note, each still
// showing its own marker; searching the inserted text again in the same step would never end.
void TestMergeParser::valuesHoldingMarkers_data()
{
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("expected");

    // A later step fills what an earlier value brought in.
    QTest::newRow("note bringing the e-mail marker")
        << MergeArchive::noteWithEmailMarker << R"(//NoteCliente\\)"
        << "scrivere a gialli@example.it";
    // A value holding its own marker is inserted once and the step ends.
    QTest::newRow("note holding its own marker")
        << MergeArchive::noteWithOwnMarker << R"(//NoteCliente\\ e //NoteCliente\\)"
        << R"(vedi //NoteCliente\\ sopra e vedi //NoteCliente\\ sopra)";
    // Earlier steps are over: "//ID\\" stays, "//Citta\\" (step 5) is filled.
    QTest::newRow("name bringing earlier and later markers")
        << MergeArchive::nameWithMarkers << R"(//RagioneSociale\\)"
        << R"(Viola //ID\\ Parma)";
}

void TestMergeParser::valuesHoldingMarkers()
{
    QFETCH(QString, clientId);
    QFETCH(QString, paragraph);
    QFETCH(QString, expected);
    QCOMPARE(fill({ paragraph }, clientId), QStringList { expected });
}

void TestMergeParser::missingClientKeepsMarkers()
{
    // A name set beforehand shows whether Parser reports progress for a client it cannot find: it
    // must still be there afterwards.
    m_view.fillingName = QStringLiteral("il precedente");
    const QStringList prototype { QStringLiteral(R"(//RagioneSociale\\ //Attrezzatura_Modello\\)") };
    QCOMPARE(fill(prototype, MergeArchive::missing), prototype);
    QVERIFY(!m_filled);
    QVERIFY(!m_letter.isFilled());
    QCOMPARE(m_view.fillingName, QStringLiteral("il precedente"));
    // The prototype does hold an equipment marker, but without a client there is nothing to choose
    // for.
    QCOMPARE(m_view.chooserCalls, 0);
}

// The client is reported even when the text has no marker, and the list comparison also rules out
// a second event.
void TestMergeParser::progressNamesTheClient()
{
    fill({ QStringLiteral("Nessun segnaposto") }, MergeArchive::threeRows);
    QCOMPARE(m_view.events, QStringList { QStringLiteral("filling Bianchi Impianti") });
}

void TestMergeParser::equipment_data()
{
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<int>("preset"); // the row chosen in advance; 0 = none
    QTest::addColumn<int>("choose"); // equipment number the user confirms; 0 = Esc
    QTest::addColumn<int>("chooserCalls");
    QTest::addColumn<QString>("expected");

    // Five markers with a bar between each pair, so a result of "||||" means that all five were
    // filled with nothing.
    const QString all = QStringLiteral(
        R"(//Attrezzatura_Modello\\|//Attrezzatura_Dati\\|//Attrezzatura_Codice\\|//Attrezzatura_Note\\|)"
        R"(//Attrezzatura_DataProssimaManutenzione\\)");
    const QString model = QStringLiteral(R"(//Attrezzatura_Modello\\)");
    // An answer is ready (2), yet the chooser must not be called, because the paragraph asks for
    // no equipment.
    QTest::newRow("no equipment marker, three rows")
        << MergeArchive::threeRows << R"(//RagioneSociale\\)" << 0 << 2 << 0 << "Bianchi Impianti";
    QTest::newRow("no row: all five empty") << MergeArchive::noRows << all << 0 << 0 << 0 << "||||";
    // The only row is used without asking, even though its number is not 1.
    QTest::newRow("single row numbered 7") << MergeArchive::rowSeven << model << 0 << 0 << 0 << "Pompa Sette";
    // With 0 no answer is installed in the fake observer: the chooser is called once and the
    // markers become empty instead of staying.
    QTest::newRow("three rows, Esc: all five empty")
        << MergeArchive::threeRows << all << 0 << 0 << 1 << "||||";
    QTest::newRow("three rows, second chosen")
        << MergeArchive::threeRows << R"(//Attrezzatura_Modello\\ //Attrezzatura_Codice\\)" << 0 << 2 << 1
        << "Modello 2 COD-2";
    QTest::newRow("only the date marker asks too")
        << MergeArchive::threeRows << R"(//attrezzatura_dataprossimamanutenzione\\)" << 0 << 0 << 1 << "";
    // Chosen in advance (a maintenance reminder): used without asking.
    QTest::newRow("three rows, third preset")
        << MergeArchive::threeRows << model << 3 << 2 << 0 << "Modello 3";
    QTest::newRow("single row preset") << MergeArchive::rowSeven << model << 7 << 0 << 0 << "Pompa Sette";
    // The client has rows 1 to 3, so preset 9 finds nothing. The marker becomes empty, and the
    // chooser is not used as a fallback although answer 2 is ready.
    QTest::newRow("preset row gone") << MergeArchive::threeRows << model << 9 << 2 << 0 << "";
}

void TestMergeParser::equipment()
{
    QFETCH(QString, clientId);
    QFETCH(QString, paragraph);
    QFETCH(int, preset);
    QFETCH(int, choose);
    QFETCH(int, chooserCalls);
    QFETCH(QString, expected);

    if (choose > 0) {
        // Plays the user's choice by reading the numbered row for the client ID that the chooser
        // was given, from the same archive that fill() uses.
        m_view.onChoose = [this, choose](const QString &chosenFor) {
            return GetDatiAuto(Archive(m_archivePath), ClientId(chosenFor), QString::number(choose));
        };
    }
    // value(0) gives an empty string when the list is empty, which happens when the only marker in
    // the paragraph was filled with nothing.
    QCOMPARE(withoutEmpty(fill({ paragraph }, clientId, preset)).value(0), expected);
    QCOMPARE(m_view.chooserCalls, chooserCalls);
    // The letter keeps what it was filled with.
    QCOMPARE(m_letter.client.ID, clientId);
    // Only in these rows is the expected text exactly the model name, so it can be compared with
    // the recipient's equipment as well.
    if (paragraph == QLatin1String(R"(//Attrezzatura_Modello\\)"))
        QCOMPARE(m_letter.equipment.Modello, expected);
}

// No answer is installed, since only what the chooser gets to see matters here: the client's ID
// and its three row numbers.
void TestMergeParser::chooserFindsOnlyTheClientId()
{
    fill({ QStringLiteral(R"(//Attrezzatura_Note\\)") }, MergeArchive::threeRows);
    QCOMPARE(m_view.chooserCalls, 1);
    QCOMPARE(m_view.clientIdSeenByChooser, MergeArchive::threeRows);
    QCOMPARE(m_view.rowsSeenByChooser, QList<qint64>({ 1, 2, 3 }));
}

void TestMergeParser::noEquipmentMarkerReadsNoEquipment()
{
    // An archive whose equipment table is gone: any read of it is logged.
    const QString archive = m_dir.filePath(QStringLiteral("no-equipment-table.sqlite"));
    QVERIFY(MergeArchive::create(archive));
    {
        // The inner block ends the life of the connection object before removeDatabase(), which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop"));
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE auto")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
    m_archivePath = archive;
    const QString log = AppPaths::inProgramFolder(QStringLiteral("Log.txt"));

    QCOMPARE(fill({ QStringLiteral(R"(//RagioneSociale\\)") }, MergeArchive::threeRows),
        QStringList { QStringLiteral("Bianchi Impianti") });
    QVERIFY(!QFile::exists(log));

    // The counter-check: with an equipment marker the same archive does produce a log entry, so
    // the missing log above really means that the table was not read.
    fill({ QStringLiteral(R"(//Attrezzatura_Modello\\)") }, MergeArchive::threeRows);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Funzione GetQuanteAuto"));
}

// The brackets in the paragraph keep it from being empty, so an empty date shows as "[]" instead
// of vanishing in withoutEmpty(). The 1901 row builds its expectation with letterDateText(), so it
// checks that Parser uses that format, not what the format looks like.
void TestMergeParser::maintenanceDate_data()
{
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1900: empty") << MergeArchive::maintenance1900 << "[]";
    QTest::newRow("1901 with time") << MergeArchive::maintenance1901
                                    << QStringLiteral("[%1]").arg(
                                           letterDateText(QDateTime(QDate(1901, 1, 1), QTime(10, 30))));
}

void TestMergeParser::maintenanceDate()
{
    QFETCH(QString, clientId);
    QFETCH(QString, expected);
    QCOMPARE(fill({ QStringLiteral(R"([//Attrezzatura_DataProssimaManutenzione\\])") }, clientId),
        QStringList { expected });
}

// Two copies of one prototype share the output. The first keeps its marker because its client is
// missing; filling the second must not reach back into it, which it would if Parser searched the
// whole document.
void TestMergeParser::onlyInsideItsOwnCopy()
{
    const std::unique_ptr<TextDocument> source
        = openPrototype({ QStringLiteral(R"(Spett.le //RagioneSociale\\)") });
    const Fragment prototype = source->copy(source->range());
    const std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    const TextRange first = output->paste(output->range().collapsedToEnd(), prototype);
    Recipient missing { ClientId(MergeArchive::missing) };
    QVERIFY(!Parser(Archive(m_archivePath), missing, *output, first, m_view));
    // Collapsing the range to its end makes the paste append, so this copy follows the first one.
    const TextRange second = output->paste(output->range().collapsedToEnd(), prototype);
    Recipient full { ClientId(MergeArchive::fullClient) };
    QVERIFY(Parser(Archive(m_archivePath), full, *output, second, m_view));

    QCOMPARE(withoutEmpty(output->paragraphTexts()),
        QStringList({ QStringLiteral(R"(Spett.le //RagioneSociale\\)"),
            QStringLiteral("Spett.le Rossi Mario S.r.l.") }));
}

void TestMergeParser::headerMarkersStay()
{
    const std::unique_ptr<TextDocument> source = openPrototype(
        { QStringLiteral(R"(//RagioneSociale\\)") }, QStringLiteral(R"(Intestazione //RagioneSociale\\)"));
    const std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    const TextRange copy = output->paste(output->range().collapsedToEnd(), source->copy(source->range()));
    Recipient letter { ClientId(MergeArchive::fullClient) };
    QVERIFY(Parser(Archive(m_archivePath), letter, *output, copy, m_view));
    const QString saved = m_dir.filePath(QStringLiteral("with-header.odt"));
    // paragraphTexts() gives only the body here, so the header is checked in the saved file, where
    // ODF keeps page headers in styles.xml.
    output->save(saved);

    QCOMPARE(withoutEmpty(output->paragraphTexts()), QStringList { QStringLiteral("Rossi Mario S.r.l.") });
    QVERIFY(QString::fromUtf8(OdfFixture::content(saved, QStringLiteral("styles.xml")))
                .contains(QStringLiteral(R"(Intestazione //RagioneSociale\\)")));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMergeParser)
#include "tst_merge_parser.moc"
