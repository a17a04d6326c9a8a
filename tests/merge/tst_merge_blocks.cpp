/*
 * Runs texts with conditional blocks through three ways of settling them: plain strings,
 * prototypes written as ODT files and merged into letters, and the mail texts. Qt Test calls
 * initTestCase first; it creates the archive that each merging test then opens anew. Those tests
 * share one path: write or open a prototype, copy its whole range into a fragment, build the
 * letters for chosen clients, then check paragraph texts or the saved XML. The clients are picked
 * for what they lack, so one prototype shows a block both kept and dropped.
 */
#include "archive/core/Archive.h"
#include "merge/core/MarkerBlocks.h"
#include "merge/core/MergedDocument.h"
#include "merge/core/PrototypeBlocks.h"
#include "merge/core/PrototypeCheck.h"
#include "merge/mail/MailTemplate.h"
#include "platform/core/AppPaths.h"
#include "platform/document/TextDocument.h"
#include "tests/merge/FakeRunObserver.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/odf/OdfFixture.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Text that depends on a field: //SE Key\\ ... //FINE\\ and
// //SE NON Key\\ ... //FINE\\, in plain texts (the message) and in
// prototypes filled for clients with and without the values.
class TestMergeBlocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row that the data slot adds.
    void plainText_data();
    void plainText();
    void letters_data();
    void letters();
    void lettersAlikeShareOneCopy();
    void headersFootersAndTextBoxes();
    void listsAndTables();
    void firstParagraphKeepsItsPageStyle();
    void messageTexts();
    void exampleLetter();

private:
    // Holds the archive and the documents the tests write; the folder is deleted with the test
    // object.
    QTemporaryDir m_dir;
    QString m_archive;
    // Number of the current letters() row. It goes into the file names, so the first row writes
    // blocchi-1.odt and a later row never overwrites it.
    int m_files = 0;
};

// Qt Test knows this slot by its name. If a check fails here, none of the test functions run, as
// the merging ones have no archive to open.
void TestMergeBlocks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AppPaths::setProgramFolder(m_dir.path());
    m_archive = m_dir.filePath(QStringLiteral("archive.sqlite"));
    QString error;
    QVERIFY2(MergeArchive::create(m_archive, &error), qPrintable(error));
}

void TestMergeBlocks::plainText_data()
{
    QTest::addColumn<QString>("text");
    // Keys that count as filled in for the row; a key not listed counts as empty.
    QTest::addColumn<QStringList>("withValue");
    QTest::addColumn<QString>("expected");

    // The comma belongs to the block, so dropping the block leaves "tel. 1." with no stray
    // punctuation.
    const QString inLine = QStringLiteral(R"(tel. 1//SE Fax\\, fax 2//FINE\\.)");
    QTest::newRow("value") << inLine << QStringList { QStringLiteral("fax") } << "tel. 1, fax 2.";
    QTest::newRow("empty") << inLine << QStringList {} << "tel. 1.";
    // A negated block is kept when its key has no value. Its leading space is inside it, so
    // dropping it leaves "a b" with a single space.
    const QString negated = QStringLiteral(R"(a//SE NON Fax\\ (senza fax)//FINE\\ b)");
    QTest::newRow("SE NON, value") << negated << QStringList { QStringLiteral("FAX") } << "a b";
    QTest::newRow("SE NON, empty") << negated << QStringList {} << "a (senza fax) b";
    // A block marker alone on its line takes the whole line with it, also with blanks around it as
    // with the closing one here. The Modello field marker stays in the result, because this step
    // settles blocks and fills no fields. The literal is not raw, as it needs real line breaks, so
    // each backslash of a marker is doubled.
    const QString lines = QStringLiteral("Gentile cliente,\n//SE Modello\\\\\nper la Sua //Modello\\\\\n"
                                         "  //FINE\\\\  \nSaluti");
    QTest::newRow("lines, value") << lines << QStringList { QStringLiteral("modello") }
                                  << "Gentile cliente,\nper la Sua //Modello\\\\\nSaluti";
    QTest::newRow("lines, empty") << lines << QStringList {} << "Gentile cliente,\nSaluti";
    // C is in no row's list, so the innermost negated block holds whenever its parents do. With A
    // and B the result is "abc."; with A alone B's block goes and takes c along, leaving "a.";
    // with B alone the outer block goes and nothing inside it counts.
    const QString nested = QStringLiteral(R"(//SE A\\a//SE B\\b//SE NON C\\c//FINE\\//FINE\\.//FINE\\)");
    QTest::newRow("nested, all") << nested << QStringList { QStringLiteral("A"), QStringLiteral("B") }
                                 << "abc.";
    QTest::newRow("nested, outer only") << nested << QStringList { QStringLiteral("A") } << "a.";
    QTest::newRow("nested, inner only") << nested << QStringList { QStringLiteral("B") } << "";
    // An opening marker without its closing one is no block: the text comes back unchanged,
    // although A has no value.
    QTest::newRow("unbalanced stays")
        << QStringLiteral(R"(x //SE A\\y)") << QStringList {} << R"(x //SE A\\y)";
}

void TestMergeBlocks::plainText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, withValue);
    QFETCH(QString, expected);

    // Both the listed keys and the key asked for are lowercased, so Fax in a text meets FAX in a
    // row.
    QSet<QString> keys;
    for (const QString &key : withValue)
        keys.insert(key.toLower());
    // The callback only says whether a key has a value; the negation is left to apply. For the
    // negated Fax row with FAX listed it answers true, and the block is dropped.
    QCOMPARE(MarkerBlocks::apply(text, [&](const QString &key) { return keys.contains(key.toLower()); }),
        expected);
}

void TestMergeBlocks::letters_data()
{
    QTest::addColumn<QStringList>("prototype");
    // The letter's paragraphs for client 1 (fax and equipment), 3
    // (equipment, no fax) and 4 (neither).
    QTest::addColumn<QStringList>("everything");
    QTest::addColumn<QStringList>("equipmentOnly");
    QTest::addColumn<QStringList>("nothing");
    // Whether the prototype check is expected to find something to report.
    QTest::addColumn<bool>("reported");

    const QString salutation = QStringLiteral("Saluti");
    // The fax phrase sits in the middle of a sentence, so without a number the full stop must
    // follow the name directly.
    QTest::newRow("inside a paragraph")
        << QStringList { R"(Spett.le //RagioneSociale\\//SE tele2\\, fax //tele2\\//FINE\\.)" }
        << QStringList { QStringLiteral("Spett.le Rossi Mario S.r.l., fax 051 222222.") }
        << QStringList { QStringLiteral("Spett.le Verdi & Figli.") }
        << QStringList { QStringLiteral("Spett.le Neri Senza Attrezzature.") } << false;
    // Markers in paragraphs of their own disappear with those paragraphs. Six prototype paragraphs
    // become four for a client with equipment and two for one without, with no blank ones between.
    QTest::newRow("across paragraphs")
        << QStringList { QStringLiteral("Gentile cliente,"), R"(//SE Attrezzatura_Modello\\)",
               R"(per la Sua //Attrezzatura_Modello\\)", R"(codice //Attrezzatura_Codice\\)", R"(//FINE\\)",
               salutation }
        << QStringList { QStringLiteral("Gentile cliente,"), QStringLiteral("per la Sua Caldaia Alfa"),
               QStringLiteral("codice COD-1"), salutation }
        << QStringList { QStringLiteral("Gentile cliente,"), QStringLiteral("per la Sua Pompa Sette"),
               QStringLiteral("codice COD-7"), salutation }
        << QStringList { QStringLiteral("Gentile cliente,"), salutation } << false;
    // The block fills its paragraph, so for a client with equipment the paragraph goes too and
    // only the salutation is left.
    QTest::newRow("SE NON")
        << QStringList { R"(//SE NON Attrezzatura_Modello\\Nessuna attrezzatura registrata.//FINE\\)",
               salutation }
        << QStringList { salutation } << QStringList { salutation }
        << QStringList { QStringLiteral("Nessuna attrezzatura registrata."), salutation } << false;
    // The outer block spans three paragraphs, the inner one part of the middle paragraph. Client 3
    // keeps the outer and loses the inner, which shows that the two are settled by their own keys.
    QTest::newRow("nested") << QStringList { R"(//SE Attrezzatura_Modello\\)",
        R"(Attrezzatura //Attrezzatura_Modello\\//SE tele2\\ (fax //tele2\\)//FINE\\)", R"(//FINE\\)",
        salutation }
                            << QStringList { QStringLiteral("Attrezzatura Caldaia Alfa (fax 051 222222)"),
                                   salutation }
                            << QStringList { QStringLiteral("Attrezzatura Pompa Sette"), salutation }
                            << QStringList { salutation } << false;
    // Here the opening paragraph is removed outright when its block goes. The case where it has to
    // stay, because it carries a page style, is in firstParagraphKeepsItsPageStyle.
    QTest::newRow("the first paragraph")
        << QStringList { R"(//SE tele2\\Fax: //tele2\\//FINE\\)", salutation }
        << QStringList { QStringLiteral("Fax: 051 222222"), salutation } << QStringList { salutation }
        << QStringList { salutation } << false;
    // A block never closed is reported, yet the letters are still built: the opening marker stays
    // as text, and the field after it is filled as usual, with nothing where the client has no
    // fax.
    QTest::newRow("unbalanced, reported") << QStringList { R"(//SE tele2\\fax //tele2\\)", salutation }
                                          << QStringList { R"(//SE tele2\\fax 051 222222)", salutation }
                                          << QStringList { R"(//SE tele2\\fax )", salutation }
                                          << QStringList { R"(//SE tele2\\fax )", salutation } << true;
}

void TestMergeBlocks::letters()
{
    QFETCH(QStringList, prototype);
    QFETCH(QStringList, everything);
    QFETCH(QStringList, equipmentOnly);
    QFETCH(QStringList, nothing);
    QFETCH(bool, reported);

    const QString path = m_dir.filePath(QStringLiteral("blocchi-%1.odt").arg(++m_files));
    // The prototype goes through a real file, so reading the document is part of what the row
    // tests.
    OdfFixture::letter(prototype).write(path);
    const std::unique_ptr<TextDocument> source = TextDocument::open(path);
    const Fragment fragment = source->copy(source->range());
    QCOMPARE(!PrototypeCheck::ofPrototype(fragment).isEmpty(), reported);

    // Each client is paired with the column that holds its expected paragraphs; the saved file
    // names carry the client too, so the three letters of a row do not collide.
    const QList<std::pair<QString, QStringList>> clients { { MergeArchive::fullClient, everything },
        { MergeArchive::rowSeven, equipmentOnly }, { MergeArchive::noRows, nothing } };
    for (const auto &[client, expected] : clients) {
        FakeRunObserver view;
        QList<Recipient> letters = MergeArchive::letters({ client });
        const std::unique_ptr<TextDocument> output
            = MergedDocument::build(Archive(m_archive), fragment, letters, view);
        // A failed QVERIFY returns from the function, so a null output is never dereferenced
        // below.
        QVERIFY(output);
        QCOMPARE(output->paragraphTexts(), expected);
        const QString saved = m_dir.filePath(QStringLiteral("lettera-%1-%2.odt").arg(m_files).arg(client));
        output->save(saved);
        // The saved letter has to open again, not only look right in memory.
        QVERIFY(TextDocument::open(saved));
    }
}

void TestMergeBlocks::lettersAlikeShareOneCopy()
{
    // Three letters settle the blocks two ways; the one whose equipment is
    // asked for is asked once.
    const QString path = m_dir.filePath(QStringLiteral("condivisa.odt"));
    OdfFixture::letter({ R"(//SE Attrezzatura_Modello\\Attrezzatura: //Attrezzatura_Modello\\//FINE\\)",
                           R"(//RagioneSociale\\)" })
        .write(path);
    const std::unique_ptr<TextDocument> source = TextDocument::open(path);
    FakeRunObserver view;
    // Choosing nothing leaves the letter without equipment. It is still written, but its block is
    // dropped just as for the client who has none, so those two letters settle alike.
    view.onChoose = [](const QString &) { return std::nullopt; };
    QList<Recipient> letters
        = MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::threeRows, MergeArchive::noRows });
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(m_archive), source->copy(source->range()), letters, view);
    // The equipment decides the block and also fills the field. A count above 1 would mean that
    // the choice was asked for again instead of being carried along.
    QCOMPARE(view.chooserCalls, 1);
    QStringList texts = output->paragraphTexts();
    // Blank paragraphs are dropped first, so the comparison covers the texts and the order of the
    // letters, not the spacing between them.
    texts.removeAll(QString());
    QCOMPARE(texts,
        QStringList({ QStringLiteral("Attrezzatura: Caldaia Alfa"), QStringLiteral("Rossi Mario S.r.l."),
            QStringLiteral("Bianchi Impianti"), QStringLiteral("Neri Senza Attrezzature") }));
}

// Blocks in every part of a prototype, each part settled on its own.
void TestMergeBlocks::headersFootersAndTextBoxes()
{
    OdfFixture fixture = OdfFixture::letter({ QStringLiteral("Gentile cliente,") });
    // The text box is anchored in the paragraph that says "Segue." and has four paragraphs of its
    // own, with a negated block over the first three.
    fixture.body += QStringLiteral(
        R"(<text:p text:style-name="Standard"><draw:frame draw:name="Casella" text:anchor-type="paragraph" )"
        R"(svg:width="5cm" svg:height="2cm"><draw:text-box><text:p>//SE NON Attrezzatura_Modello\\</text:p>)"
        R"(<text:p>Nessuna attrezzatura</text:p><text:p>//FINE\\</text:p><text:p>Officina</text:p>)"
        R"(</draw:text-box></draw:frame>Segue.</text:p>)");
    // The header has a block within one paragraph, the footer one across three, so both ways of
    // cutting are tried outside the body.
    fixture.masterStyles = QStringLiteral(
        R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)"
        R"(<style:header><text:p>Tel. //tele1\\//SE tele2\\, fax //tele2\\//FINE\\</text:p></style:header>)"
        R"(<style:footer><text:p>//SE Attrezzatura_Modello\\</text:p><text:p>Per //Attrezzatura_Modello\\</text:p>)"
        R"(<text:p>//FINE\\</text:p><text:p>Pagina</text:p></style:footer></style:master-page>)");
    const QString path = m_dir.filePath(QStringLiteral("parti.odt"));
    fixture.write(path);
    const std::unique_ptr<TextDocument> source = TextDocument::open(path);
    const Fragment prototype = source->copy(source->range());
    // PrototypeBlocks is used directly here, before any field is filled, so that the effect of the
    // blocks alone can be compared.
    PrototypeBlocks blocks(prototype);
    QVERIFY(blocks.any());
    QVERIFY(blocks.needsEquipment());

    // Gives one string for each part, its paragraphs joined by a bar. "Nessuna
    // attrezzatura|Officina" is thus one part with two paragraphs, not two parts.
    const auto texts = [](const Fragment &fragment) {
        QStringList result;
        for (const TextPart &part : fragment.parts())
            result.append(part.paragraphs.join(QLatin1Char('|')));
        return result;
    };
    ClientRecordData client;
    client.Tele2 = QStringLiteral("051 222222");
    EquipmentRecordData equipment;
    equipment.Modello = QStringLiteral("Caldaia");
    // The object replacement character stands in the paragraph's text where the text box is
    // anchored; the box's own text is listed as a separate part.
    const QString object = QString(QChar(0xFFFC));
    // Parts come as body, text box, header, footer. With a fax and a model the negated block in
    // the box goes and the other two stay. Field markers remain, since forLetter settles only the
    // blocks.
    QCOMPARE(texts(blocks.forLetter(client, equipment)),
        QStringList({ "Gentile cliente,|" + object + "Segue.", "Officina", R"(Tel. //tele1\\, fax //tele2\\)",
            R"(Per //Attrezzatura_Modello\\|Pagina)" }));
    // With empty records each block turns the other way. The same PrototypeBlocks object serves
    // both calls, so the first must leave nothing behind for the second.
    QCOMPARE(texts(blocks.forLetter({}, {})),
        QStringList({ "Gentile cliente,|" + object + "Segue.", "Nessuna attrezzatura|Officina",
            R"(Tel. //tele1\\)", "Pagina" }));
    // The prototype itself is as it was.
    QCOMPARE(texts(prototype).at(2), QStringLiteral(R"(Tel. //tele1\\//SE tele2\\, fax //tele2\\//FINE\\)"));

    // Letters with their own headers: each shows its own, no marker left.
    FakeRunObserver view;
    QList<Recipient> letters = MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::noRows });
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(m_archive), prototype, letters, view);
    const QString saved = m_dir.filePath(QStringLiteral("parti-lettere.odt"));
    output->save(saved);
    // Headers and footers are saved in styles.xml and the body in content.xml, so both are
    // searched for leftover markers. The text searched for also matches the negated form, which
    // begins the same way.
    const QByteArray styles = OdfFixture::content(saved, QStringLiteral("styles.xml"));
    const QByteArray content = OdfFixture::content(saved, QStringLiteral("content.xml"));
    QVERIFY2(!styles.contains("//SE") && !styles.contains("//FINE"), styles.constData());
    QVERIFY2(!content.contains("//SE") && !content.contains("//FINE"), content.constData());
    QVERIFY(content.contains("Nessuna attrezzatura"));
    // The number is accepted from either file, as only its presence in the letters matters here.
    QVERIFY((styles + content).contains("051 222222"));
}

// Paragraphs cut whole take along the list items, lists and table contents
// they leave empty; a table cell keeps a paragraph.
void TestMergeBlocks::listsAndTables()
{
    OdfFixture fixture = OdfFixture::letter({});
    // The client used below has no fax, equipment or mobile number, so all three blocks go. The
    // first empties a list item beside one that stays, the second encloses a whole list and table
    // T, and the third fills the only cell of table U.
    fixture.body = QStringLiteral(
        R"(<text:p>Recapiti:</text:p><text:list><text:list-item><text:p>tel. //tele1\\</text:p></text:list-item>)"
        R"(<text:list-item><text:p>//SE tele2\\fax //tele2\\//FINE\\</text:p></text:list-item></text:list>)"
        R"(<text:p>//SE Attrezzatura_Modello\\</text:p><text:list><text:list-item><text:p>Modello)"
        R"( //Attrezzatura_Modello\\</text:p></text:list-item></text:list><table:table table:name="T">)"
        R"(<table:table-column/><table:table-row><table:table-cell><text:p>Codice</text:p></table:table-cell>)"
        R"(</table:table-row></table:table><text:p>//FINE\\</text:p><table:table table:name="U">)"
        R"(<table:table-column/><table:table-row><table:table-cell><text:p>//SE cellu\\</text:p>)"
        R"(<text:p>Cellulare //cellu\\</text:p><text:p>//FINE\\</text:p></table:table-cell></table:table-row>)"
        R"(</table:table><text:p>Saluti</text:p>)");
    const QString path = m_dir.filePath(QStringLiteral("elenchi.odt"));
    fixture.write(path);
    const std::unique_ptr<TextDocument> source = TextDocument::open(path);

    FakeRunObserver view;
    QList<Recipient> letters = MergeArchive::letters({ MergeArchive::noRows });
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(m_archive), source->copy(source->range()), letters, view);
    // "tel. " is the first list item with an empty number, outside any block. The empty string is
    // the paragraph kept in the cell of table U.
    QCOMPARE(output->paragraphTexts(), QStringList({ "Recapiti:", "tel. ", "", "Saluti" }));
    const QString saved = m_dir.filePath(QStringLiteral("elenchi-lettera.odt"));
    output->save(saved);
    const QByteArray content = OdfFixture::content(saved, QStringLiteral("content.xml"));
    // One list with one item left, one table with its cell kept.
    QCOMPARE(content.count("<text:list-item"), 1);
    // The trailing space separates the table's own tag from those of its columns, rows and cells,
    // which begin with the same letters.
    QCOMPARE(content.count("<table:table "), 1);
    QCOMPARE(content.count("<table:table-cell"), 1);
    QVERIFY(TextDocument::open(saved));
}

// The paragraph that starts a letter on its page style (its letterhead)
// is emptied, not removed: the letter would start on the default page.
void TestMergeBlocks::firstParagraphKeepsItsPageStyle()
{
    OdfFixture fixture = OdfFixture::letter({});
    // P1 asks for the page style "Carta", which differs from the default "Standard", so a letter
    // that lost it can be told apart.
    fixture.automaticStyles = QStringLiteral(
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard" )"
        R"(style:master-page-name="Carta"/>)");
    fixture.masterStyles
        = QStringLiteral(R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)"
                         R"(<style:master-page style:name="Carta" style:page-layout-name="pm1"/>)");
    // The styled paragraph consists of nothing but the block, the very case in which it would
    // otherwise be removed whole.
    fixture.body = QStringLiteral(
        R"(<text:p text:style-name="P1">//SE tele2\\Fax //tele2\\//FINE\\</text:p><text:p>Saluti</text:p>)");
    const QString path = m_dir.filePath(QStringLiteral("carta.odt"));
    fixture.write(path);
    const std::unique_ptr<TextDocument> source = TextDocument::open(path);

    FakeRunObserver view;
    // The client without a fax comes first, so the emptied paragraph is the first of the output
    // and can be checked by position.
    QList<Recipient> letters = MergeArchive::letters({ MergeArchive::noRows, MergeArchive::fullClient });
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(m_archive), source->copy(source->range()), letters, view);
    QStringList texts = output->paragraphTexts();
    QCOMPARE(texts.first(), QString());
    QCOMPARE(texts.at(1), QStringLiteral("Saluti"));
    // Looked up by content, not by index, so the check does not depend on how the second letter is
    // set apart from the first.
    QVERIFY(texts.contains(QStringLiteral("Fax 051 222222")));
    const QString saved = m_dir.filePath(QStringLiteral("carta-lettere.odt"));
    output->save(saved);
    // Both letters start on "Carta".
    QCOMPARE(
        OdfFixture::content(saved, QStringLiteral("content.xml")).count("style:master-page-name=\"Carta\""),
        2);
}

void TestMergeBlocks::messageTexts()
{
    MailTemplate texts;
    // The space before "per" is inside the block, so the subject without equipment ends cleanly at
    // "Promemoria".
    texts.subject
        = QStringLiteral(R"(Promemoria//SE Attrezzatura_Modello\\ per //Attrezzatura_Modello\\//FINE\\)");
    texts.body = QStringLiteral("Gentile cliente,\n//SE NON tele2\\\\\nci comunichi un numero di fax.\n"
                                "//FINE\\\\\nSaluti");
    // The key is spelled CodCLi here but the field is CodCli: fill has to match keys without
    // regard to case, for the condition as well as for the value.
    texts.attachmentName = QStringLiteral(R"(Lettera//SE CodCLi\\ //CodCLi\\//FINE\\)");
    // Only the subject names an equipment field; that one text is enough for the answer to be
    // true.
    QVERIFY(texts.usesEquipment());

    ClientRecordData client;
    client.CodCli = QStringLiteral("C001");
    EquipmentRecordData equipment;
    equipment.Modello = QStringLiteral("Caldaia Alfa");
    // Tele2 is still empty, so the negated lines in the body stay. The attachment's name comes
    // from its own text with .pdf added, not from the path passed in.
    const MailTemplate::Filled with = texts.fill(QStringLiteral("/x/p.odt"), client, equipment);
    QCOMPARE(with.subject, QStringLiteral("Promemoria per Caldaia Alfa"));
    QCOMPARE(with.body, QStringLiteral("Gentile cliente,\nci comunichi un numero di fax.\nSaluti"));
    QCOMPARE(with.attachmentName, QStringLiteral("Lettera C001.pdf"));

    // The client now has a fax but no code, and the next call passes empty equipment, so the block
    // in each of the three texts turns the other way.
    client.Tele2 = QStringLiteral("051 222222");
    client.CodCli.clear();
    const MailTemplate::Filled without = texts.fill(QStringLiteral("/x/p.odt"), client, {});
    QCOMPARE(without.subject, QStringLiteral("Promemoria"));
    QCOMPARE(without.body, QStringLiteral("Gentile cliente,\nSaluti"));
    QCOMPARE(without.attachmentName, QStringLiteral("Lettera.pdf"));
}

// The example letter: the equipment lines only for a client with
// equipment, "fax" only for one with a fax number.
void TestMergeBlocks::exampleLetter()
{
    // The macro has to be a string literal, as the compiler joins it to the path that follows. The
    // example is read from the program's own folder, not from the temporary one.
    const std::unique_ptr<TextDocument> example
        = TextDocument::open(QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt"));
    FakeRunObserver view;
    QList<Recipient> letters = MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::noRows });
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(Archive(m_archive), example->copy(example->range()), letters, view);
    const QString both = output->paragraphTexts().join(QLatin1Char('\n'));
    // The second client's name marks where its letter begins. The check for more than zero fails
    // both when the name is missing, which gives -1, and when no text comes before it.
    const qsizetype second = both.indexOf(QStringLiteral("Neri Senza Attrezzature"));
    QVERIFY(second > 0);
    const QString full = both.left(second);
    const QString none = both.mid(second);

    // The line break at the end makes sure that nothing follows the model in the subject line.
    QVERIFY2(full.contains(QStringLiteral("Oggetto: promemoria di manutenzione per Caldaia Alfa\n")),
        qPrintable(full));
    // The text stops before the day itself, so the check does not depend on the date.
    QVERIFY2(full.contains(
                 QStringLiteral("per la Sua attrezzatura Caldaia Alfa (Dati Caldaia Alfa, codice COD-1) la "
                                "prossima manutenzione è prevista per il giorno ")),
        qPrintable(full));
    QVERIFY(full.contains(QStringLiteral("Annotazioni sull'attrezzatura: Note Caldaia Alfa")));
    QVERIFY(full.contains(QStringLiteral("telefono 051 111111, fax 051 222222, cellulare")));
    QVERIFY(!full.contains(QStringLiteral("periodica delle Sue attrezzature")));

    // The line break right after "manutenzione" shows that the phrase naming the equipment went
    // without leaving a blank.
    QVERIFY2(none.contains(QStringLiteral("Oggetto: promemoria di manutenzione\n")), qPrintable(none));
    QVERIFY(none.contains(QStringLiteral("Le ricordiamo che può fissare con noi la manutenzione periodica")));
    QVERIFY(!none.contains(QStringLiteral("attrezzatura (")));
    QVERIFY(!none.contains(QStringLiteral("Annotazioni")));
    QVERIFY(!none.contains(QStringLiteral("fax")));
    QVERIFY(!none.contains(QStringLiteral("Note:")));
    // Block and field markers both start with two slashes, so one search over both letters finds
    // either kind.
    QVERIFY(!both.contains(QStringLiteral("//")));
    // No paragraph is left empty where a block went.
    QVERIFY2(!none.contains(QStringLiteral("Gentile cliente,\n\n")), qPrintable(none));

    // The plain letter beside it reads as well for either client.
    const std::unique_ptr<TextDocument> plain
        = TextDocument::open(QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Lettera di esempio.odt"));
    QList<Recipient> again = MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::noRows });
    const QString plainText
        = MergedDocument::build(Archive(m_archive), plain->copy(plain->range()), again, view)
              ->paragraphTexts()
              .join(QLatin1Char('\n'));
    // Once in each letter, so a count of 2 also shows that neither client was left out.
    QCOMPARE(plainText.count(QStringLiteral("Oggetto: nuovi orari del nostro servizio clienti")), 2);
    QVERIFY2(!plainText.contains(QStringLiteral("//")), qPrintable(plainText));
    // Empty parentheses would be left where a value between them is missing.
    QVERIFY2(!plainText.contains(QStringLiteral("()")), qPrintable(plainText));
    // The search is case-sensitive, so the second client's name, with its "Attrezzature", does not
    // match.
    QVERIFY(!plainText.contains(QStringLiteral("attrezzatura")));
}

// Runs on QCoreApplication, so the tests need no display. The moc file included after it holds the
// meta-object code for the class, and has to follow the definition because the class is declared
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestMergeBlocks)
#include "tst_merge_blocks.moc"
