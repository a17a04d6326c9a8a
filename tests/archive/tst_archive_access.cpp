/*
 * Checks what the archive readers return and, byte for byte, what they write to Log.txt when
 * something goes wrong. Before each test and each data row, init() makes a fresh temporary folder
 * and points the program folder into it. A test then writes an archive there, calls a reader
 * through archive(), and compares both the record and log(). Most archives are SQLite files made
 * by FixtureArchive, and one test writes an Access file with JetWriter. The expected texts depend
 * on the fixed clock in m_clock and on the Italian locale set in main().
 */
#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientId.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"
#include "tools/jetwriter/ArchiveSchema.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The error log, NullToEmpty and the archive readers. Runs under the Italian
// regional settings (see main), so dates read "04/03/2026" and decimals "2500,5".
class TestArchiveAccess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logEntryLayout_data();
    void logEntryLayout();
    void logFailureStaysSilent_data();
    void logFailureStaysSilent();
    void logInUserFolderWhenProgramFolderIsReadOnly();
    void nullToEmpty_data();
    void nullToEmpty();

    void getItemClienteReadsEveryField();
    void getItemClienteWithoutResult_data();
    void getItemClienteWithoutResult();
    void getItemClienteKeepsFieldsReadBeforeAFailure();
    void getItemClienteTakesTheFirstOfDuplicates();
    void clearClientRecordEmptiesEveryField();

    void getQuanteAutoCounts_data();
    void getQuanteAutoCounts();
    void getDatiAutoReadsARow();
    void getDatiAutoKeepsEveryFieldAroundNulls();
    void getDatiAutoWithoutResult_data();
    void getDatiAutoWithoutResult();
    void getDatiAutoKeepsFieldsReadBeforeAFailure();
    void clearEquipmentRecordKeepsColonna6();
    void listEquipmentGivesWholeRowsInOrder();
    void readersReadAnAccessArchive();

private:
    // Empty when there is no Log.txt, so comparing with an empty QByteArray means "nothing was
    // logged".
    QByteArray log() const;
    // Counts the dashed line that closes an entry, so it holds as long as no logged text contains
    // that line itself.
    int logEntries() const { return int(log().count("--------------------\r\n")); }
    // Writes the SQLite fixture to the path archive() opens, and returns that path.
    QString writeArchive(
        const QList<FixtureArchive::Client> &clients, const QList<FixtureArchive::Equipment> &equipment = {});
    void dropColumn(const QString &table, const QString &column);

    // The archive of the test's own folder, its log dated by m_clock.
    Archive archive() const { return Archive(m_dir->filePath(QStringLiteral("off.mdb")), m_clock); }

    // Held by pointer so that init() can give each test a new folder and cleanup() can delete it
    // at once.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock; // 4 March 2026, 09:05:07
};

namespace {

// The time of m_clock as the log prints it: hours and minutes, with the 7 seconds left out.
const QByteArray dateLine = "04/03/2026   09:05\r\n";
// The first CR LF ends the last line of the text, the next two are blank lines, and the dashes
// close the entry.
const QByteArray entryEnd = "\r\n\r\n\r\n--------------------\r\n";

// The bytes one call of WriteErrorLog must add for `text`, which has to be UTF-8 already since the
// log is compared raw.
QByteArray entry(const QByteArray &text)
{
    return dateLine + "\r\n" + text + entryEnd;
}

// The client most tests store. Its values must stay in step with fullRecord(), which is what
// GetItemCliente has to make of it.
FixtureArchive::Client fullClient()
{
    FixtureArchive::Client client;
    client.id = 42;
    client.ragioneSociale = QStringLiteral("Caffè Sùbito S.r.l.");
    client.citta = QStringLiteral("Lecce");
    client.email = QStringLiteral("ordini@caffe.example");
    client.codcli = QStringLiteral("C0042");
    client.note = QStringLiteral("Consegne il lunedì.\r\nPagamento a 30 giorni.");
    // Columns for which the fixture's Client has no member of its own here, given as name and
    // value. Tele2 is null on purpose and has to come back as an empty string.
    client.extra = { { QStringLiteral("Indirizzo"), QStringLiteral("Piazza Sant'Oronzo, 3") },
        { QStringLiteral("Provincia"), QStringLiteral("LE") },
        { QStringLiteral("Cap"), QStringLiteral("73100") },
        { QStringLiteral("PartitaIva"), QStringLiteral("03987120751") },
        { QStringLiteral("CodiceFiscale"), QStringLiteral("CFFSBT03L01E506Q") },
        { QStringLiteral("Tele1"), QStringLiteral("0832 303012") }, { QStringLiteral("Tele2"), QVariant() },
        { QStringLiteral("Cellu"), QStringLiteral("339 7781204") } };
    return client;
}

// fullClient() as a reader returns it, with each value in the order of the record's members. EMail
// and CodCli come last, which getItemClienteKeepsFieldsReadBeforeAFailure relies on.
ClientRecordData fullRecord()
{
    return { QStringLiteral("42"), QStringLiteral("Caffè Sùbito S.r.l."),
        QStringLiteral("Piazza Sant'Oronzo, 3"), QStringLiteral("Lecce"), QStringLiteral("LE"),
        QStringLiteral("73100"), QStringLiteral("03987120751"), QStringLiteral("CFFSBT03L01E506Q"),
        QStringLiteral("0832 303012"), QString(), QStringLiteral("339 7781204"),
        QStringLiteral("Consegne il lunedì.\r\nPagamento a 30 giorni."),
        QStringLiteral("ordini@caffe.example"), QStringLiteral("C0042") };
}

// Derives each value but the model from `autoid`, so a mixed-up row shows at once: number 5 gives
// "Dati 5", "COD5", "AB5CD" and 5 May 2026, 08:30. The number is also the day in May, so it must
// lie between 1 and 31.
FixtureArchive::Equipment equipment(qint64 client, qint64 autoid, const char *model)
{
    FixtureArchive::Equipment row;
    row.clienteId = client;
    row.autoid = autoid;
    row.modello = QString::fromUtf8(model);
    row.dati = QStringLiteral("Dati %1").arg(autoid);
    row.codice = QStringLiteral("COD%1").arg(autoid);
    row.note = QStringLiteral("Nota\r\n%1").arg(autoid);
    row.targa = QStringLiteral("AB%1CD").arg(autoid);
    row.manutenzione = QDateTime(QDate(2026, 5, int(autoid)), QTime(8, 30));
    return row;
}

// Client 42 has the numbers 1, 2 and 5, with a gap at 3 and 4. Client 7 has a number 1 too, so a
// row is identified only by client and number together.
QList<FixtureArchive::Equipment> someEquipment()
{
    return { equipment(42, 1, "Fiat Ducato"), equipment(42, 2, "Iveco Daily"), equipment(42, 5, "Opel Astra"),
        equipment(7, 1, "Vespa") };
}

} // namespace

// A failed check here makes Qt Test skip the test that would have followed.
void TestArchiveAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The program folder is a subfolder, so Log.txt stays apart from the archive and from the
    // "home" and "cache" folders that share the temporary folder.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("programma"))));
    AppPaths::setProgramFolder(m_dir->filePath(QStringLiteral("programma")));
    // Sends the user's cache, for code that follows the XDG variables, into the temporary folder
    // too. It is set again for each test because the folder changes.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
}

void TestArchiveAccess::cleanup()
{
    // The program folder is reset before the directory it names is deleted.
    AppPaths::setProgramFolder(QString());
    m_dir.reset();
}

// Looks in the program folder set at the time of the call, so a test that moves that folder reads
// a different log.
QByteArray TestArchiveAccess::log() const
{
    QFile file(AppPaths::programFolder() + QStringLiteral("/Log.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestArchiveAccess::writeArchive(
    const QList<FixtureArchive::Client> &clients, const QList<FixtureArchive::Equipment> &equipment)
{
    // A failure is printed and not returned, so its reason stands in the output ahead of the
    // comparisons that follow.
    QString error;
    if (!FixtureArchive::create(archive().path(), clients, equipment, &error))
        qWarning() << error;
    return archive().path();
}

// Makes a reader fail halfway through a row: the table still opens, but one of its columns is
// gone. It works on the SQLite fixture, whatever the .mdb name suggests.
void TestArchiveAccess::dropColumn(const QString &table, const QString &column)
{
    {
        // The inner block ends the life of `db` before removeDatabase() is called. Qt warns about
        // a connection that is still in use if a handle to it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alter"));
        db.setDatabaseName(archive().path());
        QVERIFY(db.open());
        // Table and column names cannot be bound as query values, so they are put into the
        // statement as text.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("alter"));
}

// A null `before` means that no Log.txt exists yet; any other value is the content the file
// already has.
void TestArchiveAccess::logEntryLayout_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("first entry starts the file")
        << QByteArray() << "Errore di prova" << entry("Errore di prova");
    // The old content has no line end, and none is added: the date line starts right after its
    // last byte.
    QTest::newRow("appended after the last byte")
        << QByteArray("vecchio contenuto senza a capo") << "Secondo"
        << QByteArray("vecchio contenuto senza a capo") + entry("Secondo");
    // The blank line before the text, the line end of the empty text and the two blank lines after
    // it add up to four CR LF.
    QTest::newRow("empty text gives four empty lines")
        << QByteArray() << "" << dateLine + "\r\n\r\n\r\n\r\n--------------------\r\n";
    QTest::newRow("text with CR LF spans lines")
        << QByteArray() << "Errore nella Gestione dell'archivio: Funzione GetDatiAuto\r\nDescrizione"
        << entry("Errore nella Gestione dell'archivio: Funzione GetDatiAuto\r\nDescrizione");
    // The expected bytes are spelled out to pin the encoding: the log is UTF-8, so "é" takes the
    // two bytes C3 A9.
    QTest::newRow("accented text") << QByteArray() << "Perché è così"
                                   << entry("Perch\xc3\xa9 \xc3\xa8 cos\xc3\xac");
}

void TestArchiveAccess::logEntryLayout()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);
    if (!before.isNull()) {
        QFile file(AppPaths::programFolder() + QStringLiteral("/Log.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    archive().WriteErrorLog(text);
    QCOMPARE(log(), after);

    // A second call must append the same entry again. `after.mid(before.size())` is the entry
    // without the old content: with the 30 bytes of "vecchio contenuto senza a capo", it is
    // everything from byte 30 on.
    archive().WriteErrorLog(text);
    QCOMPARE(log(), after + after.mid(before.size()));
}

// Two ways to make the log impossible to open: its folder does not exist, or a folder already has
// its name. "programma" is the one init() created.
void TestArchiveAccess::logFailureStaysSilent_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::newRow("missing folder") << "manca/del/tutto";
    QTest::newRow("Log.txt is a folder") << "programma";
}

void TestArchiveAccess::logFailureStaysSilent()
{
    QFETCH(QString, programFolder);
    const QString folder = m_dir->filePath(programFolder);
    AppPaths::setProgramFolder(folder);
    if (QDir(folder).exists())
        QVERIFY(QDir(folder).mkdir(QStringLiteral("Log.txt")));

    // Nothing is returned to check; the call simply has to come back without ending the test.
    archive().WriteErrorLog(QStringLiteral("non scritto"));

    // Logging must not create the missing folders on its way.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("manca"))));
    // The folder named Log.txt must still be a folder, or, in the other row, the program folder
    // must still be absent.
    QVERIFY(QFileInfo(folder + QStringLiteral("/Log.txt")).isDir() || !QFile::exists(folder));
}

void TestArchiveAccess::logInUserFolderWhenProgramFolderIsReadOnly()
{
    // Below /proc not even root can create a file.
    AppPaths::setProgramFolder(QStringLiteral("/proc/plicora-no-such-folder"));
    // HOME belongs to the whole process, so it is changed only around the lines that need it.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    archive().WriteErrorLog(QStringLiteral("Errore di prova"));
    // Asked for while HOME still points into the temporary folder; after the next line the answer
    // would be the real user's folder.
    const QString userLog = AppPaths::userDataFolder() + QStringLiteral("/Log.txt");
    // Restored before the checks, because a failed QVERIFY leaves the function and would pass the
    // changed HOME on to later tests.
    qputenv("HOME", savedHome);

    QVERIFY2(userLog.startsWith(m_dir->filePath(QStringLiteral("home/"))), qPrintable(userLog));
    QFile file(userLog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), entry("Errore di prova"));
}

// The types a database value can arrive in, with the text the Italian settings give for each.
// Numbers have a decimal comma and no thousands separator.
void TestArchiveAccess::nullToEmpty_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << "";
    QTest::newRow("text unchanged") << QVariant(QStringLiteral(" Via Roma, 1\r\n")) << " Via Roma, 1\r\n";
    QTest::newRow("whole number") << QVariant(qint64(12)) << "12";
    QTest::newRow("no grouping") << QVariant(qint64(1234567)) << "1234567";
    QTest::newRow("negative") << QVariant(-5) << "-5";
    QTest::newRow("double, local separator") << QVariant(2500.5) << "2500,5";
    QTest::newRow("double, no grouping") << QVariant(1234567.25) << "1234567,25";
    // A double without a fraction prints like a whole number, with no ",0" at the end.
    QTest::newRow("whole double") << QVariant(15000.0) << "15000";
    // 0.1 has no exact binary form; the text is the shortest one that stands for the same double,
    // not its long expansion.
    QTest::newRow("double, shortest form") << QVariant(0.1) << "0,1";
    QTest::newRow("true") << QVariant(true) << "True";
    QTest::newRow("false") << QVariant(false) << "False";
    // The time is left out when it is exactly midnight, so a date stored without a time reads as a
    // plain date.
    QTest::newRow("date at midnight") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))) << "29/02/2024";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45)))
                                   << "29/02/2024 13:45";
}

void TestArchiveAccess::nullToEmpty()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(NullToEmpty(value), text);
}

void TestArchiveAccess::getItemClienteReadsEveryField()
{
    writeArchive({ fullClient() });
    QCOMPARE(GetItemCliente(archive(), ClientId(QStringLiteral("42"))), fullRecord());
    // Blanks and leading zeros in the request do not matter. The record's ID is still "42", since
    // it comes from the stored row and not from the text asked for.
    QCOMPARE(GetItemCliente(archive(), ClientId(QStringLiteral(" 0042 "))), fullRecord());
    QCOMPARE(log(), QByteArray());
}

// `entries` tells the two kinds of empty answer apart: 0 when there is simply no such client, 1
// when the reading failed.
void TestArchiveAccess::getItemClienteWithoutResult_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("archiveExists");
    QTest::addColumn<int>("entries");

    QTest::newRow("no such client") << "43" << true << 0;
    QTest::newRow("empty identifier") << "" << true << 0;
    // An empty identifier is no error by itself, as the row above shows, but the missing archive
    // is still reported.
    QTest::newRow("empty identifier, no archive") << "" << false << 1;
    QTest::newRow("identifier is no number") << "42abc" << true << 1;
    // The text starts with the number of a stored client, yet it must find nobody: the whole text
    // has to be a number.
    QTest::newRow("injection attempt") << "42 OR 1=1" << true << 1;
    QTest::newRow("archive missing") << "42" << false << 1;
}

void TestArchiveAccess::getItemClienteWithoutResult()
{
    QFETCH(QString, id);
    QFETCH(bool, archiveExists);
    QFETCH(int, entries);
    if (archiveExists)
        writeArchive({ fullClient() });

    QCOMPARE(GetItemCliente(archive(), ClientId(id)), ClientRecordData());
    QCOMPARE(logEntries(), entries);
    // GetItemCliente logs the same text for each cause, with the date repeated inside it and no
    // description of the error. One expected entry therefore serves all the failing rows.
    if (entries)
        QCOMPARE(log(), entry("04/03/2026\r\nErrore nella Gestione dell'archivio: Funzione GetItemCliente"));
}

void TestArchiveAccess::getItemClienteKeepsFieldsReadBeforeAFailure()
{
    writeArchive({ fullClient() });
    // The column goes after the row is stored, so the read gets through the fields before `email`
    // and fails there.
    dropColumn(QStringLiteral("clienti"), QStringLiteral("email"));

    ClientRecordData expected = fullRecord();
    // EMail is the field that fails and CodCli the one after it, so both stay empty although the
    // codcli column is still there. Reordering the fields in the reader would change this result.
    expected.EMail.clear();
    expected.CodCli.clear();
    QCOMPARE(GetItemCliente(archive(), ClientId(QStringLiteral("42"))), expected);
    QCOMPARE(log(), entry("04/03/2026\r\nErrore nella Gestione dell'archivio: Funzione GetItemCliente"));
}

// Two rows share the identifier 42. The one stored first wins, and the second name must not show.
void TestArchiveAccess::getItemClienteTakesTheFirstOfDuplicates()
{
    FixtureArchive::Client second = fullClient();
    second.ragioneSociale = QStringLiteral("Doppione");
    writeArchive({ fullClient(), second });
    QCOMPARE(GetItemCliente(archive(), ClientId(QStringLiteral("42"))).RagioneSociale,
        QStringLiteral("Caffè Sùbito S.r.l."));
}

void TestArchiveAccess::clearClientRecordEmptiesEveryField()
{
    ClientRecordData record = fullRecord();
    ClearClientRecord(record);
    QCOMPARE(record, ClientRecordData());
    // The ID is checked on its own as well, independent of how two records are compared.
    QVERIFY(record.ID.isEmpty());
}

void TestArchiveAccess::getQuanteAutoCounts_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("logged");

    QTest::newRow("three rows") << "42" << 3 << QByteArray();
    // Client 7 has no row in `clienti`: the count depends on the equipment table alone.
    QTest::newRow("one row") << "7" << 1 << QByteArray();
    QTest::newRow("none") << "8" << 0 << QByteArray();
    // The count is 0 here as for a client without equipment; only the log entry tells that the
    // question itself was refused.
    QTest::newRow("not a number")
        << "sette" << 0
        << entry(
               "Errore nella Gestione dell'archivio: Funzione GetQuanteAuto\r\n"
               "Tipo di dati non corrispondente nell'espressione criterio: 'sette' non \xc3\xa8 un numero.");
}

void TestArchiveAccess::getQuanteAutoCounts()
{
    QFETCH(QString, id);
    QFETCH(int, count);
    QFETCH(QByteArray, logged);
    writeArchive({ fullClient() }, someEquipment());
    QCOMPARE(GetQuanteAuto(archive(), ClientId(id)), count);
    QCOMPARE(log(), logged);
}

void TestArchiveAccess::getDatiAutoReadsARow()
{
    writeArchive({ fullClient() }, someEquipment());
    const EquipmentRecordData expected { QStringLiteral("Opel Astra"), QStringLiteral("Dati 5"),
        QStringLiteral("COD5"), QStringLiteral("Nota\r\n5"), QStringLiteral("AB5CD"),
        QDateTime(QDate(2026, 5, 5), QTime(8, 30)) };
    // Number 5 comes after the gap in the client's numbers, so it must be matched as a value and
    // not as a position.
    QCOMPARE(GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QStringLiteral("5")), expected);
    QCOMPARE(log(), QByteArray());
}

// A null text column is a missing value like any other: the fields after it
// are still read and nothing is logged.
void TestArchiveAccess::getDatiAutoKeepsEveryFieldAroundNulls()
{
    FixtureArchive::Equipment row = equipment(42, 1, "Fiat Ducato");
    row.dati = QVariant();
    row.targa = QVariant();
    // A missing date does not come back as a null QDateTime but as emptyDate(), as the expected
    // record shows.
    row.manutenzione = QDateTime();
    writeArchive({ fullClient() }, { row });

    const EquipmentRecordData expected { QStringLiteral("Fiat Ducato"), QString(), QStringLiteral("COD1"),
        QStringLiteral("Nota\r\n1"), QString(), emptyDate() };
    QCOMPARE(GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QStringLiteral("1")), expected);
    QCOMPARE(log(), QByteArray());
}

void TestArchiveAccess::getDatiAutoWithoutResult_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("archiveExists");
    QTest::addColumn<QByteArray>("description"); // empty: nothing logged

    QTest::newRow("number the client lacks") << "42"
                                             << "3" << true << QByteArray();
    // Number 2 exists, but for client 42. A lookup by number alone would return the wrong vehicle
    // here.
    QTest::newRow("another client's number") << "7"
                                             << "2" << true << QByteArray();
    // The text begins with a valid number, 1, and is still refused as a whole and quoted in the
    // log.
    QTest::newRow("equipment number is no number")
        << "42"
        << "1;--" << true
        << QByteArray(
               "Tipo di dati non corrispondente nell'espressione criterio: '1;--' non \xc3\xa8 un numero.");
    // Only the beginning of the description is given, since the path that follows lies in a
    // temporary folder with a new name each time.
    QTest::newRow("archive missing") << "42"
                                     << "1" << false << QByteArray("Impossibile trovare il file '");
}

void TestArchiveAccess::getDatiAutoWithoutResult()
{
    QFETCH(QString, id);
    QFETCH(QString, number);
    QFETCH(bool, archiveExists);
    QFETCH(QByteArray, description);
    if (archiveExists)
        writeArchive({ fullClient() }, someEquipment());

    QCOMPARE(GetDatiAuto(archive(), ClientId(id), number), EquipmentRecordData());
    if (description.isEmpty()) {
        QCOMPARE(log(), QByteArray());
    } else {
        // One entry with the right start and the right end; the part between them may vary with
        // the path.
        QCOMPARE(logEntries(), 1);
        QVERIFY(log().startsWith(
            dateLine + "\r\nErrore nella Gestione dell'archivio: Funzione GetDatiAuto\r\n" + description));
        QVERIFY(log().endsWith(entryEnd));
    }
}

// Like the test with the dropped column, but with a value that cannot be read: the word "domani"
// in the date column.
void TestArchiveAccess::getDatiAutoKeepsFieldsReadBeforeAFailure()
{
    writeArchive({ fullClient() }, someEquipment());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("date"));
        db.setDatabaseName(archive().path());
        QVERIFY(db.open());
        // SQLite stores text in a column of another type, so the bad value gets in without an
        // error and shows only when it is read.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral(
            "UPDATE auto SET dataprossimamanutenzione = 'domani' WHERE clienteID = 42 AND autoid = 2")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("date"));

    // The date is the last field read, so the five texts before it are kept and only the date
    // falls back to emptyDate().
    const EquipmentRecordData expected { QStringLiteral("Iveco Daily"), QStringLiteral("Dati 2"),
        QStringLiteral("COD2"), QStringLiteral("Nota\r\n2"), QStringLiteral("AB2CD"), emptyDate() };
    QCOMPARE(GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QStringLiteral("2")), expected);
    QCOMPARE(log(),
        entry("Errore nella Gestione dell'archivio: Funzione GetDatiAuto\r\n"
              "Tipo di dati non corrispondente: 'domani' non \xc3\xa8 una data valida "
              "(campo dataprossimamanutenzione)."));
}

// Clearing spares the fifth member, here "targa": a record that is reused still holds its old
// value there. The other texts become empty and the date becomes emptyDate().
void TestArchiveAccess::clearEquipmentRecordKeepsColonna6()
{
    EquipmentRecordData record = { QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("C"),
        QStringLiteral("N"), QStringLiteral("targa"), QDateTime(QDate(2026, 1, 2), QTime(3, 4)) };
    ClearEquipmentRecord(record);
    const EquipmentRecordData expected { QString(), QString(), QString(), QString(), QStringLiteral("targa"),
        emptyDate() };
    QCOMPARE(record, expected);
    // 30 December 1899 at midnight is day zero of Access dates, so the "no date" value is itself a
    // valid QDateTime and isValid() does not detect it.
    QCOMPARE(emptyDate(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

void TestArchiveAccess::listEquipmentGivesWholeRowsInOrder()
{
    QList<FixtureArchive::Equipment> rows = someEquipment();
    // Stored in reverse, client 42's rows lie in the file as 5, 2, 1. The list must sort them by
    // number to give 1, 2, 5.
    std::reverse(rows.begin(), rows.end());
    rows[0].targa = QVariant();
    writeArchive({ fullClient() }, rows);

    const QList<EquipmentRow> entries = ListEquipment(archive(), ClientId(QStringLiteral("42")));
    QCOMPARE(entries.size(), 3);
    const QList<qint64> numbers { entries[0].autoid, entries[1].autoid, entries[2].autoid };
    QCOMPARE(numbers, (QList<qint64> { 1, 2, 5 }));
    QCOMPARE(entries[2].targa, QStringLiteral("AB5CD"));
    // Each row as GetDatiAuto reads it.
    for (const EquipmentRow &row : entries)
        QCOMPARE(
            row.record, GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QString::number(row.autoid)));
    QCOMPARE(entries[2].record.Modello, QStringLiteral("Opel Astra"));
    QCOMPARE(log(), QByteArray());

    QVERIFY(ListEquipment(archive(), ClientId(QStringLiteral("8"))).isEmpty());
    QVERIFY(ListEquipment(archive(), ClientId(QStringLiteral("x"))).isEmpty());
    // A letter asks for the count first: its failure is logged by that name.
    QVERIFY(
        log().startsWith(dateLine + "\r\nErrore nella Gestione dell'archivio: Funzione GetQuanteAuto\r\n"));
}

// The same readers on an Access file instead of a SQLite one. Both kinds are written under the
// same name, so the name cannot tell the readers which they have.
void TestArchiveAccess::readersReadAnAccessArchive()
{
    jet::Table clienti { QStringLiteral("clienti"), jet::clientiColumns(), {} };
    // The values follow the column order of jet::clientiColumns(). The last five, from the 1 on,
    // have no counterpart in fullRecord() and must not disturb the fields before them.
    clienti.rows.append({ 42, QStringLiteral("Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
        QStringLiteral("Lecce"), QStringLiteral("LE"), QStringLiteral("73100"), QStringLiteral("03987120751"),
        QStringLiteral("CFFSBT03L01E506Q"), QStringLiteral("0832 303012"), QVariant(),
        QStringLiteral("339 7781204"), QStringLiteral("Consegne il lunedì.\r\nPagamento a 30 giorni."),
        QStringLiteral("ordini@caffe.example"), QStringLiteral("C0042"), 1, QStringLiteral("NO"), QVariant(),
        0.0, true });
    jet::Table autoTable { QStringLiteral("auto"), jet::autoColumns(), {} };
    // Here the equipment number comes sixth, after the note, and the plate and the date follow it.
    // The nulls fall on different columns in the two rows, so each nullable text is read both
    // filled and missing.
    autoTable.rows.append({ 42, QStringLiteral("Fiat Ducato"), QVariant(), QStringLiteral("ZFA250"),
        QVariant(), 1, QStringLiteral("GA482KL"), QVariant() });
    autoTable.rows.append({ 42, QStringLiteral("Iveco Daily"), QStringLiteral("Cassonato"), QVariant(),
        QStringLiteral("Revisione\r\nbiennale"), 3, QVariant(),
        QDateTime(QDate(2026, 11, 20), QTime(15, 30)) });
    // Writes to the path archive() opens, so the calls below are the same as for a SQLite fixture.
    jet::writeDatabase(archive().path(), { clienti, autoTable });

    QCOMPARE(GetItemCliente(archive(), ClientId(QStringLiteral("42"))), fullRecord());
    QCOMPARE(GetQuanteAuto(archive(), ClientId(QStringLiteral("42"))), 2);
    const EquipmentRecordData first { QStringLiteral("Fiat Ducato"), QString(), QStringLiteral("ZFA250"),
        QString(), QStringLiteral("GA482KL"), emptyDate() };
    QCOMPARE(GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QStringLiteral("1")), first);
    const EquipmentRecordData third { QStringLiteral("Iveco Daily"), QStringLiteral("Cassonato"), QString(),
        QStringLiteral("Revisione\r\nbiennale"), QString(), QDateTime(QDate(2026, 11, 20), QTime(15, 30)) };
    QCOMPARE(GetDatiAuto(archive(), ClientId(QStringLiteral("42")), QStringLiteral("3")), third);
    QCOMPARE(ListEquipment(archive(), ClientId(QStringLiteral("42"))).size(), 2);
    QCOMPARE(log(), QByteArray());
}

int main(int argc, char *argv[])
{
    // The regional settings the expected texts are written for.
    qputenv("LC_ALL", "it_IT.UTF-8");
    // Built only after LC_ALL is set, because on Unix the application object takes the process
    // locale from the environment. This order is why main() is written out here.
    QCoreApplication app(argc, argv);
    TestArchiveAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive_access.moc"
