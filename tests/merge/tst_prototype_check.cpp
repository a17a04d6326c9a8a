/*
 * Feeds paragraphs, a whole ODT file and the texts of a message to PrototypeCheck and compares the
 * suspects it returns with exact Italian strings, order and count included. The table-driven test
 * joins a suspect's typed text and note; the other two compare its line(), which adds the place
 * and the words around. Only the test of the whole file needs the temporary directory and the fake
 * office.
 */
#include "merge/core/MergedDocument.h"
#include "merge/core/PrototypeCheck.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/office/FakeOffice.h"

#include <QTemporaryDir>
#include <QTest>

// What the check before a run finds in a prototype and in the texts of a
// message: look-alikes of markers, each with where it is and its words
// around, and nothing for what is a marker or merely holds "//".
class TestPrototypeCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them if it fails.
    void initTestCase();
    void text_data();
    void text();
    void everyPartOfThePrototype();
    void messageTexts();

private:
    QTemporaryDir m_dir;
};

void TestPrototypeCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Qt Test calls this for text() by its name and runs text() once per row. An empty expected list
// means that nothing may be reported.
void TestPrototypeCheck::text_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    // Each suspect as "typed note".
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("unknown key, suggested")
        << QStringList { R"(Spett.le //RagioneSocial\\ Via Roma)" }
        << QStringList { R"(//RagioneSocial\\ (forse //RagioneSociale\\?))" };
    // With no key close enough the note says that the field is unknown instead of suggesting one.
    QTest::newRow("unknown key, nothing near")
        << QStringList { R"(Gentile //Pippo\\,)" } << QStringList { R"(//Pippo\\ (campo sconosciuto))" };
    QTest::newRow("one backslash") << QStringList { R"(a //Cap\ b)" }
                                   << QStringList { R"(//Cap\ (forse //Cap\\?))" };
    // The short side is the opening one here. The typed text is quoted as it stands, with its
    // single slash, and only the suggestion has two.
    QTest::newRow("one slash") << QStringList { R"(a /Indirizzo\\ b)" }
                               << QStringList { R"(/Indirizzo\\ (forse //Indirizzo\\?))" };
    QTest::newRow("a space inside") << QStringList { R"(a //Cap \\ b)" }
                                    << QStringList { R"(//Cap \\ (forse //Cap\\?))" };
    // The space stays in the quoted text and goes from the suggestion, so the key is compared
    // without it.
    QTest::newRow("a space inside the key")
        << QStringList { R"(a //Ragione Sociale\\ b)" }
        << QStringList { R"(//Ragione Sociale\\ (forse //RagioneSociale\\?))" };
    QTest::newRow("split between paragraphs")
        << QStringList { R"(Spett.le //Ragione)", R"(Sociale\\ Via Roma)" }
        << QStringList { QStringLiteral("//Ragione\u21B5Sociale\\\\ (spezzato da un a capo: forse "
                                        "//RagioneSociale\\\\?)") };
    // A newline inside a single entry gets the same arrow and note as a break between two entries.
    QTest::newRow("split by a line break")
        << QStringList { QStringLiteral("//Attrezzatura_\nModello\\\\") }
        << QStringList { QStringLiteral("//Attrezzatura_\u21B5Modello\\\\ (spezzato da un a capo: "
                                        "forse //Attrezzatura_Modello\\\\?)") };
    QTest::newRow("unknown key of a block") << QStringList { R"(//SE tele3\\fax //tele2\\//FINE\\)" }
                                            << QStringList { R"(//SE tele3\\ (forse //SE tele1\\?))" };
    // The missing end is charged to the opener, and the valid marker after it is left alone.
    QTest::newRow("block without its end") << QStringList { R"(//SE tele2\\fax //tele2\\)" }
                                           << QStringList { R"(//SE tele2\\ (manca il suo //FINE\\))" };
    QTest::newRow("end without its block") << QStringList { R"(fax //FINE\\)" }
                                           << QStringList { R"(//FINE\\ (manca il //SE ...\\ che lo apre))" };
    // The second block opens in one paragraph and closes two paragraphs later, so openers and ends
    // have to be paired across the whole list, not within one entry.
    QTest::newRow("markers and blocks") << QStringList { R"(//SE NON tele2\\senza fax//FINE\\)",
        R"(//SE Attrezzatura_Modello\\)", R"(//Attrezzatura_Modello\\ //CodCLI\\ //Email\\)", R"(//FINE\\)" }
                                        << QStringList {};
    QTest::newRow("addresses and paths")
        << QStringList { R"(https://www.example.it/offerte e file://server/share, //ID\\)",
               R"(\\server\dati\lettere e C:\Documenti\ e a/b/c)" }
        << QStringList {};
}

void TestPrototypeCheck::text()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, expected);

    QStringList found;
    // The place passed in does not show in the compared string; the line() comparisons below cover
    // places.
    for (const MarkerSuspect &suspect : PrototypeCheck::ofText(MarkerSuspect::Place::Body, paragraphs))
        found.append(suspect.typed + QLatin1Char(' ') + suspect.note);
    QCOMPARE(found, expected);
}

void TestPrototypeCheck::everyPartOfThePrototype()
{
    OdfFixture fixture = OdfFixture::letter({ QStringLiteral(R"(Buongiorno //RagioneSociale\\,)") });
    // Appended to the letter's own paragraph, whose marker is valid and so adds nothing to the
    // result. The suspect sits in a text box anchored inside a body paragraph.
    fixture.body += QStringLiteral("<text:p text:style-name=\"Standard\"><draw:frame draw:name=\"Casella\" "
                                   "text:anchor-type=\"paragraph\" "
                                   "svg:width=\"5cm\" svg:height=\"2cm\"><draw:text-box><text:p>Ritirare a "
                                   "//Cita\\\\ entro il mese</text:p>"
                                   R"(</draw:text-box></draw:frame>Segue.</text:p>)");
    // The header lacks the last letter of a key and the footer a backslash, so each part gives
    // exactly one suspect.
    fixture.masterStyles = QStringLiteral(
        "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
        R"(<style:header><text:p>Spett.le //RagioneSocial\\ Via Roma</text:p></style:header>)"
        R"(<style:footer><text:p>Pagina per //ID\ soltanto</text:p></style:footer></style:master-page>)");
    const QString path = m_dir.filePath(QStringLiteral("parti.odt"));
    fixture.write(path);

    FakeOffice office;
    QStringList lines;
    for (const MarkerSuspect &suspect : PrototypeCheck::run(office, path))
        lines.append(suspect.line());
    const QStringList expected {
        QStringLiteral(
            "casella di testo: //Cita\\\\ (forse //citta\\\\?) in \"Ritirare a //Cita\\\\ entro il mese\""),
        QStringLiteral("intestazione: //RagioneSocial\\\\ (forse //RagioneSociale\\\\?) in \"Spett.le "
                       "//RagioneSocial\\\\ Via Roma\""),
        QStringLiteral("piè di pagina: //ID\\ (forse //ID\\\\?) in \"Pagina per //ID\\ soltanto\""),
    };
    QCOMPARE(lines, expected);
}

void TestPrototypeCheck::messageTexts()
{
    PrototypeCheck::MessageTexts texts;
    texts.subject = QStringLiteral(R"(Promemoria per //Attrezzatura_Model\\ in scadenza)");
    texts.body
        = QStringLiteral("Gentile //RagioneSociale\\\\,\nvisiti https://www.example.it\n//SE tele2\\\\");
    // A valid marker, so the attachment name must add no line to the result.
    texts.attachmentName = QStringLiteral(R"(Promemoria //ID\\)");
    QStringList lines;
    for (const MarkerSuspect &suspect : PrototypeCheck::ofMessage(texts))
        lines.append(suspect.line());
    // The words quoted for the body are those of its third line alone, not the greeting or the web
    // address before it.
    const QStringList expected {
        QStringLiteral("oggetto: //Attrezzatura_Model\\\\ (forse //Attrezzatura_Modello\\\\?) in "
                       "\"Promemoria per //Attrezzatura_Model\\\\ in scadenza\""),
        QStringLiteral("testo del messaggio: //SE tele2\\\\ (manca il suo //FINE\\\\) in \"//SE tele2\\\\\""),
    };
    QCOMPARE(lines, expected);
}

// Runs on a core application without a display. The .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestPrototypeCheck)
#include "tst_prototype_check.moc"
