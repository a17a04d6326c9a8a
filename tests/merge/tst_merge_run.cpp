/*
 * Runs GenerationRun over lists of clients and checks what reaches the office, the message box and
 * the observer. One prototype and one archive are created up front and shared, while the three
 * fakes are reset before each data row. The run() helper covers the usual archive; tests that
 * damage the archive or need one without equipment build their own GenerationRun. The fake office
 * keeps the paragraphs of the document it was asked to show, so the checks compare final letters,
 * and the observer's event list shows how far a run got.
 */
#include "archive/core/Archive.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/core/GenerationRun.h"
#include "platform/core/AppPaths.h"
#include "tests/merge/FakeRunObserver.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/odf/OdfText.h"
#include "tests/support/office/FakeOffice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The run of step 3 with a fake office: the output is built by the real
// document engine and read back when the office is asked to show it.
class TestMergeRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refusedWithoutPrototype();
    void copiesInListOrder_data();
    void copiesInListOrder();
    void emptyListShowsEmptyDocument_data();
    void emptyListShowsEmptyDocument();
    void missingClientKeepsItsMarkersOnly();
    void chooserOncePerRecipient();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void runReadsArchiveAsItWasAtStart_data();
    void runReadsArchiveAsItWasAtStart();
    void readFailureEndsRunWithOneLogEntry();

private:
    // A null prototype stands for m_prototype. An empty but non-null string is passed on as it is,
    // which the refusal test depends on.
    GenerationRun::Outcome run(const QStringList &clientIds, const QString &prototype = {});

    QTemporaryDir m_dir;
    QString m_prototype;
    FakeOffice m_office;
    FakeRunObserver m_view;
    FakeMessageBox m_messages;
};

namespace {

// Drops the empty paragraphs that building the output can leave, so that the expected lists hold
// just the letter text.
QStringList withoutEmpty(QStringList texts)
{
    texts.removeAll(QString());
    return texts;
}

} // namespace

void TestMergeRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AppPaths::setProgramFolder(m_dir.path());
    QVERIFY(MergeArchive::create(m_dir.filePath(QStringLiteral("archive.sqlite"))));
    m_prototype = m_dir.filePath(QStringLiteral("lettera.odt"));
    // Two paragraphs per letter, the second with an equipment marker, so filling a letter for a
    // known client also reads the equipment.
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSociale\\)"),
                           QStringLiteral(R"(Codice //CodCLi\\ //Attrezzatura_Modello\\)") })
        .write(m_prototype);
}

void TestMergeRun::init()
{
    // Reassigning the fakes also drops callbacks such as onChoose and onCopyDone that an earlier
    // test installed.
    m_office = FakeOffice();
    m_view = FakeRunObserver();
    m_messages.shown.clear();
}

GenerationRun::Outcome TestMergeRun::run(const QStringList &clientIds, const QString &prototype)
{
    // Declared before the run object, so it is destroyed after it.
    const Archive archive(m_dir.filePath(QStringLiteral("archive.sqlite")));
    GenerationRun generation(m_office, archive, m_view, m_messages);
    return generation.run(prototype.isNull() ? m_prototype : prototype, MergeArchive::letters(clientIds));
}

// The refusal comes before any work: one message, no office start and not a single event, not even
// "started".
void TestMergeRun::refusedWithoutPrototype()
{
    QCOMPARE(run({ MergeArchive::fullClient }, QStringLiteral("")), GenerationRun::Outcome::Refused);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().icon, MessageBoxService::Icon::Exclamation);
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Dati Mancanti"));
    QCOMPARE(m_messages.shown.first().text, QStringLiteral("Selezionare prima un Documento da utilizzare."));
    QCOMPARE(m_office.starts, 0);
    QVERIFY(m_view.events.isEmpty());
}

void TestMergeRun::copiesInListOrder_data()
{
    QTest::addColumn<QStringList>("clientIds");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one") << QStringList { MergeArchive::noRows } << QStringList { "Neri Senza Attrezzature" };
    // The order here differs from the names' alphabetical order, so a sorted output would fail.
    QTest::newRow("three") << QStringList {
        MergeArchive::rowSeven, MergeArchive::fullClient, MergeArchive::noRows
    } << QStringList { "Verdi & Figli", "Rossi Mario S.r.l.", "Neri Senza Attrezzature" };
    // Duplicates are not merged: two entries give two letters.
    QTest::newRow("same client twice") << QStringList { MergeArchive::fullClient, MergeArchive::fullClient }
                                       << QStringList { "Rossi Mario S.r.l.", "Rossi Mario S.r.l." };
}

void TestMergeRun::copiesInListOrder()
{
    QFETCH(QStringList, clientIds);
    QFETCH(QStringList, names);
    const int n = int(clientIds.size());

    QCOMPARE(run(clientIds), GenerationRun::Outcome::Completed);
    QVERIFY(m_messages.shown.isEmpty());
    QCOMPARE(m_office.shownDocuments.size(), 1);

    QStringList salutations;
    for (const QString &paragraph : withoutEmpty(m_office.shownParagraphs)) {
        // "Spett.le " is nine characters long, so mid(9) leaves the name: "Spett.le Verdi & Figli"
        // gives "Verdi & Figli".
        if (paragraph.startsWith(QLatin1String("Spett.le ")))
            salutations.append(paragraph.mid(9));
    }
    QCOMPARE(salutations, names);
    // Breaks stand between copies, not after the last: three letters have two, one letter has
    // none.
    QCOMPARE(OdfText::pageBreakCount(m_office.shownDocuments.first()), n - 1);

    // Started for n, each copy reported done in list order, output ready, completed.
    QCOMPARE(m_view.events.first(), QStringLiteral("started %1").arg(n));
    const QStringList copies = m_view.events.filter(QStringLiteral("copy "));
    QCOMPARE(copies.size(), n);
    // For three clients the first event reads "copy 1/3", then the client's ID and "Verdi &
    // Figli". The last two values go into one arg() call, so a percent sign in the first cannot be
    // taken for a placeholder of the second.
    for (int i = 0; i < n; ++i)
        QCOMPARE(copies.at(i),
            QStringLiteral("copy %1/%2 %3 %4").arg(i + 1).arg(n).arg(clientIds.at(i), names.at(i)));
    // The end of the list is checked separately because other events, such as the filling of a
    // client, lie between the copies.
    QCOMPARE(m_view.events.mid(m_view.events.size() - 2),
        QStringList({ QStringLiteral("output ready"), QStringLiteral("finished completed") }));
}

void TestMergeRun::emptyListShowsEmptyDocument_data()
{
    QTest::addColumn<QString>("prototype");
    // Null, so run() uses the ordinary prototype.
    QTest::newRow("prototype") << QString();
    // Nobody to write to: the prototype is never opened.
    QTest::newRow("missing prototype") << m_dir.filePath(QStringLiteral("nessuno.odt"));
    // A plain text file that exists but is no ODF document; opening it would make the run fail.
    QTest::newRow("damaged prototype") << QStringLiteral(PLICORA_SOURCE_DIR "/CMakeLists.txt");
}

void TestMergeRun::emptyListShowsEmptyDocument()
{
    QFETCH(QString, prototype);
    QCOMPARE(run({}, prototype), GenerationRun::Outcome::Completed);
    QVERIFY(m_messages.shown.isEmpty());
    QCOMPARE(m_office.shownDocuments.size(), 1);
    QCOMPARE(withoutEmpty(m_office.shownParagraphs), QStringList());
    // The complete list: an empty run has no copy event but still reports its output and
    // completes.
    QCOMPARE(m_view.events,
        QStringList({ QStringLiteral("started 0"), QStringLiteral("output ready"),
            QStringLiteral("finished completed") }));
}

// A missing client does not stop the run or lose its page. Its letter keeps the markers, and the
// next one is filled as usual.
void TestMergeRun::missingClientKeepsItsMarkersOnly()
{
    QCOMPARE(run({ MergeArchive::missing, MergeArchive::fullClient }), GenerationRun::Outcome::Completed);
    QCOMPARE(withoutEmpty(m_office.shownParagraphs),
        QStringList({ QStringLiteral(R"(Spett.le //RagioneSociale\\)"),
            QStringLiteral(R"(Codice //CodCLi\\ //Attrezzatura_Modello\\)"),
            QStringLiteral("Spett.le Rossi Mario S.r.l."), QStringLiteral("Codice C001 Caldaia Alfa") }));
    QCOMPARE(OdfText::pageBreakCount(m_office.shownDocuments.first()), 1);
    // The event for the missing client carries "-" in place of a name.
    QCOMPARE(m_view.events.filter(QStringLiteral("copy ")),
        QStringList({ QStringLiteral("copy 1/2 %1 -").arg(MergeArchive::missing),
            QStringLiteral("copy 2/2 %1 Rossi Mario S.r.l.").arg(MergeArchive::fullClient) }));
}

// The same client appears first and last and is asked about both times, so an answer is not
// carried over to a later letter. The client without equipment in between is not asked about.
void TestMergeRun::chooserOncePerRecipient()
{
    const Archive archive(m_dir.filePath(QStringLiteral("archive.sqlite")));
    m_view.onChoose = [&](const QString &clientId) {
        return GetDatiAuto(archive, ClientId(clientId), QStringLiteral("3"));
    };
    QCOMPARE(run({ MergeArchive::threeRows, MergeArchive::noRows, MergeArchive::threeRows }),
        GenerationRun::Outcome::Completed);
    QCOMPARE(m_view.events.filter(QStringLiteral("chooser")),
        QStringList({ QStringLiteral("chooser 2"), QStringLiteral("chooser 2") }));
    // The middle line ends in a blank: the equipment marker became empty, but the space before it
    // belongs to the prototype.
    QCOMPARE(withoutEmpty(m_office.shownParagraphs).filter(QStringLiteral("Codice")),
        QStringList({ QStringLiteral("Codice C002 Modello 3"), QStringLiteral("Codice C004 "),
            QStringLiteral("Codice C002 Modello 3") }));
}

void TestMergeRun::failureSaysWhy_data()
{
    QTest::addColumn<QString>("prototypeName"); // empty: the usual prototype
    QTest::addColumn<QByteArray>("content"); // written unless null
    QTest::addColumn<bool>("officeFails");
    QTest::addColumn<QString>("reason"); // %1: the prototype's path

    QTest::newRow("prototype missing")
        << "nessuno.odt" << QByteArray() << false << "Il documento \"%1\" non esiste.";
    // The bytes begin with "PK" like a ZIP archive, which is what an ODF file is, but nothing
    // readable follows.
    QTest::newRow("prototype not a document")
        << "rotto.odt" << QByteArray("PK non è un documento") << false
        << "Il file \"%1\" non è un documento di testo ODF valido: non è un archivio leggibile oppure "
           "è danneggiato.";
    QTest::newRow("office failed") << "" << QByteArray() << true
                                   << "Finto ufficio: impossibile mostrare il documento";
}

void TestMergeRun::failureSaysWhy()
{
    QFETCH(QString, prototypeName);
    QFETCH(QByteArray, content);
    QFETCH(bool, officeFails);
    QFETCH(QString, reason);
    const QString prototype = prototypeName.isEmpty() ? m_prototype : m_dir.filePath(prototypeName);
    // Null means that nothing is written, so "nessuno.odt" stays missing. The block also closes
    // the file, and thereby flushes it, before the run opens it.
    if (!content.isNull()) {
        QFile file(prototype);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    m_office.failShowing = officeFails;
    // Fills the path into the two prototype messages; the office message has no placeholder and
    // stays as it is.
    reason = reason.arg(prototype);

    QCOMPARE(run({ MergeArchive::fullClient }, prototype), GenerationRun::Outcome::Failed);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().icon, MessageBoxService::Icon::Exclamation);
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Plicora"));
    // Splitting shows that the message has exactly two lines: the general sentence, then the
    // specific reason.
    QCOMPARE(m_messages.shown.first().text.split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Impossibile utilizzare LibreOffice Writer Correttamente"), reason }));
    // The log gets the reason alone, without the general sentence, and gets it once.
    QCOMPARE(m_office.loggedFailures, QStringList { reason });
    QVERIFY(m_office.shownDocuments.isEmpty());
    // Never completed: the window keeps what it shows, and the user can try again.
    if (officeFails) {
        // The office fails after the letters are built, so "output ready" has already been
        // reported. A prototype that cannot be opened ends the run straight after "started 1", as
        // the other branch checks.
        QCOMPARE(m_view.events.mid(m_view.events.size() - 2),
            QStringList({ QStringLiteral("output ready"), QStringLiteral("finished failed") }));
    } else {
        QCOMPARE(
            m_view.events, QStringList({ QStringLiteral("started 1"), QStringLiteral("finished failed") }));
    }
}

void TestMergeRun::runReadsArchiveAsItWasAtStart_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("replaced by another archive") << QByteArray("other archive");
    QTest::newRow("truncated") << QByteArray("truncated");
    QTest::newRow("removed") << QByteArray("removed");
}

// Once the run has started, changes to the archive file must not reach its letters. The file is
// replaced, cut or deleted after the first copy, and the second and third must still show the
// original data.
void TestMergeRun::runReadsArchiveAsItWasAtStart()
{
    QFETCH(QByteArray, damage);
    const QString archivePath = m_dir.filePath(QStringLiteral("changing.sqlite"));
    // The rows share this path, and the previous one left it damaged or deleted.
    QFile::remove(archivePath);
    QVERIFY(MergeArchive::create(archivePath));
    // init() does not delete the log here, so the check at the end needs a fresh start.
    QFile::remove(m_dir.filePath(QStringLiteral("Log.txt")));

    // The archive changes under the run once the first letter is written.
    m_view.onCopyDone = [&](int done) {
        // Acts once, after the first letter, so two letters are still to be filled.
        if (done != 1)
            return;
        if (damage == "other archive") {
            FixtureArchive::Client other;
            // The same ID as fullClient, the second recipient: a run that read the new file would
            // greet "Intruso" instead of "Rossi Mario S.r.l.".
            other.id = 1;
            other.ragioneSociale = QStringLiteral("Intruso");
            QVERIFY(FixtureArchive::create(archivePath, { other }));
        } else if (damage == "truncated") {
            QVERIFY(QFile::resize(archivePath, 100));
        } else {
            // A failing QVERIFY in this lambda leaves the lambda, not the test function, though
            // the failure is still recorded.
            QVERIFY(QFile::remove(archivePath));
        }
    };
    const Archive archive(archivePath);
    GenerationRun generation(m_office, archive, m_view, m_messages);
    QCOMPARE(generation.run(m_prototype,
                 MergeArchive::letters(
                     { MergeArchive::noRows, MergeArchive::fullClient, MergeArchive::rowSeven })),
        GenerationRun::Outcome::Completed);
    QCOMPARE(withoutEmpty(m_office.shownParagraphs),
        QStringList({ QStringLiteral("Spett.le Neri Senza Attrezzature"), QStringLiteral("Codice C004 "),
            QStringLiteral("Spett.le Rossi Mario S.r.l."), QStringLiteral("Codice C001 Caldaia Alfa"),
            QStringLiteral("Spett.le Verdi & Figli"), QStringLiteral("Codice C003 Pompa Sette") }));
    // Correct letters are not enough: a failed read that was logged on the way would show up here.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Log.txt"))));
}

// Within a run, a failed archive read stops everything at the first letter: one message, no
// document and no copy event. The second client is there to show that the run does not go on and
// log the same failure again.
void TestMergeRun::readFailureEndsRunWithOneLogEntry()
{
    const QString archivePath = m_dir.filePath(QStringLiteral("senza-auto.sqlite"));
    QVERIFY(MergeArchive::createWithoutEquipment(archivePath));
    const QString logPath = m_dir.filePath(QStringLiteral("Log.txt"));
    QFile::remove(logPath);

    const Archive archive(archivePath);
    GenerationRun generation(m_office, archive, m_view, m_messages);
    QCOMPARE(generation.run(
                 m_prototype, MergeArchive::letters({ MergeArchive::fullClient, MergeArchive::noRows })),
        GenerationRun::Outcome::Failed);
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown.first().text.startsWith(
                 QStringLiteral("Impossibile utilizzare LibreOffice Writer Correttamente\n")),
        qPrintable(m_messages.shown.first().text));
    QVERIFY(m_office.shownDocuments.isEmpty());
    QCOMPARE(m_view.events.filter(QStringLiteral("copy ")), QStringList());
    QCOMPARE(m_view.events.last(), QStringLiteral("finished failed"));

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray entries = log.readAll();
    // The separator line is counted to get the number of entries. The log was read before the
    // direct GetQuanteAuto() call below, so that call cannot add to the count.
    QCOMPARE(entries.count("--------------------\r\n"), 1);
    QVERIFY2(entries.contains("Funzione GetQuanteAuto"), entries.constData());

    // Outside a run the readers still log and carry on.
    QCOMPARE(GetQuanteAuto(archive, ClientId(MergeArchive::fullClient)), 0);
}

QTEST_GUILESS_MAIN(TestMergeRun)
#include "tst_merge_run.moc"
