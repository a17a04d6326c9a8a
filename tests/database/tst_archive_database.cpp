/*
 * Tests ArchiveDatabase from the outside: a test builds an archive file in a temporary folder,
 * opens it, queries the resulting Snapshot, and compares values, error texts and files on disk.
 * The cache is observed through SnapshotCache, whose archiveReads() counter is compared with a
 * value taken earlier in the same test, so the result does not depend on which tests ran before.
 * init() gives each run its own folder and cache location, and cleanup() undoes the process-wide
 * settings a test may have changed. Failure tests put a shell script in place of the reader
 * program through an environment variable that must be set before the archive is opened.
 */
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

// Initialised before main() runs, so SharedFixtures::path() is called here while no
// QCoreApplication exists yet.
const QString jetFixture = SharedFixtures::path(QStringLiteral("jet/mdb-reader/V2000/test.mdb"));

// The order matters: changedArchiveIsReadAgain() edits the first client by index, and the IDs run
// 42 then 7, so a query that returns 7 first has really sorted. The second name holds a quote,
// semicolons and a comment mark, so it can be found again only if it was stored and compared as
// plain text.
QList<FixtureArchive::Client> someClients()
{
    FixtureArchive::Client rossi;
    rossi.id = 42;
    rossi.ragioneSociale = QStringLiteral("Rossi & Figli");
    rossi.citta = QStringLiteral("Lecce");
    rossi.note = QStringLiteral("Prima riga\r\nseconda riga");
    // One value per type that valuesKeepTheirTypes() reads back: a date with time on a leap day, a
    // fraction, a boolean, a text without characters and an invalid QVariant for NULL. The date is
    // given as ISO text and is expected back as a QDateTime.
    rossi.extra = { { QStringLiteral("DataInserimento"), QStringLiteral("2024-02-29T13:45:30") },
        { QStringLiteral("Fido"), 1234.5 }, { QStringLiteral("Attivo"), true },
        { QStringLiteral("Tele1"), QString(QLatin1String("")) }, { QStringLiteral("Tele2"), QVariant() } };
    FixtureArchive::Client obrien;
    obrien.id = 7;
    obrien.ragioneSociale = QStringLiteral("O'Brien; DROP TABLE clienti; --");
    obrien.fornitore = true;
    return { rossi, obrien };
}

// A stand-in for the reader program, as a shell script.
QString writeFakeReader(const QString &folder, const QString &body)
{
    const QString path = folder + QStringLiteral("/fake-reader.sh");
    writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n");
    // Writing the file does not make it executable. Without the owner's execute bit the script
    // could not be started, and each case using it would end in the error for a missing program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs `sql` (several statements) on a new SQLite file at `path`.
bool writeSqlite(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // The && keeps sqlite3_exec() from running on a database that did not open. sqlite3_exec() is
    // used because it runs all the statements in the string, which a single QSqlQuery::exec() on
    // SQLite does not.
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning() << "fixture:" << sqlite3_errmsg(db);
    // Reached on failure too, since sqlite3_open() normally hands out a handle even when it fails.
    // The message has to be read before this call, because closing releases it.
    sqlite3_close(db);
    return ok;
}

// Moves the file's modification time back, as for an archive nobody is writing.
bool settle(const QString &path, int secondsAgo)
{
    // Access and modification time both become the current second minus secondsAgo, with zero
    // nanoseconds. Two calls with 60 and 30 therefore leave clearly different timestamps that both
    // lie well in the past. Callers wrap the call in QVERIFY, because an unsettled file would
    // follow the rules for recently modified archives instead.
    const timespec then { time(nullptr) - secondsAgo, 0 };
    const timespec times[2] { then, then };
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Reads the state from Linux's /proc. A file that cannot be opened means the process no longer
// exists. A line without a closing parenthesis yields false, so a caller that polls simply asks
// again.
bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": a zombie has already been stopped.
    const QByteArray line = stat.readAll();
    // The process name may itself contain parentheses, so the last one is searched for. In "1234
    // (sleep) S 1" it stands at index 11, and close + 2 = 13 is the state letter.
    const int close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same name, and init() and cleanup() run around each test and each row of its
// table. A new slot therefore needs no registration beyond its declaration here.
class TestArchiveDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recognisesTheFormatByContent_data();
    void recognisesTheFormatByContent();
    void valuesKeepTheirTypes();
    void parametersAreNeverSpliced_data();
    void parametersAreNeverSpliced();
    void numberParameterReadsNumbers_data();
    void numberParameterReadsNumbers();
    void numberParameterRejectsOtherText_data();
    void numberParameterRejectsOtherText();
    void snapshotNavigationAndLookups();
    void queryFailuresAreDescribed_data();
    void queryFailuresAreDescribed();
    void craftedArchivesRunNoSqlOfTheirOwn_data();
    void craftedArchivesRunNoSqlOfTheirOwn();

    void unchangedArchiveIsNotReadAgain();
    void changedArchiveIsReadAgain();
    void recentlyModifiedArchiveIsReadAtEveryOpen();
    void archiveIsNeverWritten();
    void damagedSnapshotIsReadAgain_data();
    void damagedSnapshotIsReadAgain();
    void qtConnectionFiltersAndSortsReadOnly();

    void readerFailuresBecomeDatabaseErrors_data();
    void readerFailuresBecomeDatabaseErrors();
    void readerTimeoutStopsItsProcessGroup();
    void readerFailureIsRememberedUntilTheFileChanges();

private:
    // The default name is the same at each call, so a second call within a test replaces the
    // archive at the same path. changedArchiveIsReadAgain() and
    // readerFailureIsRememberedUntilTheFileChanges() depend on that. A failed creation is only
    // logged and the path is returned anyway, so the test then fails when it opens the file.
    QString archiveWith(const QList<FixtureArchive::Client> &clients,
        const QList<FixtureArchive::Equipment> &equipment = {},
        const QString &name = QStringLiteral("off.mdb"));
    QStringList cachedFiles() const;

    // Held by pointer so that it can be replaced for each test. Destroying the QTemporaryDir
    // deletes the folder with the archives, the scripts and the cache inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each test starts with an empty snapshot cache of its own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
}

void TestArchiveDatabase::cleanup()
{
    // The environment and the time limit belong to the whole process. They are put back here and
    // not at the end of the tests that set them, because a failing check returns from the test at
    // once while cleanup() still runs. Otherwise a fake reader would stay in place for the tests
    // that follow.
    qunsetenv("PLICORA_JET_SNAPSHOT");
    SnapshotCache::setTimeLimit(0ms);
    m_dir.reset();
}

QString TestArchiveDatabase::archiveWith(const QList<FixtureArchive::Client> &clients,
    const QList<FixtureArchive::Equipment> &equipment, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QString error;
    if (!FixtureArchive::create(path, clients, equipment, &error))
        qWarning() << "fixture:" << error;
    return path;
}

QStringList TestArchiveDatabase::cachedFiles() const
{
    // Returns bare names and leaves out subfolders and hidden files. A folder that does not exist
    // gives an empty list, so an empty result does not tell a missing cache from one without
    // files.
    return QDir(SnapshotCache::folder()).entryList(QDir::Files);
}

void TestArchiveDatabase::recognisesTheFormatByContent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: opens

    // The first two rows give each format the other's usual kind of name, so a choice made by file
    // extension would fail them. The other rows hold a fragment of the expected message, not the
    // whole text.
    QTest::newRow("SQLite named .mdb") << "sqlite"
                                       << "";
    QTest::newRow("Access named .txt") << "jet"
                                       << "";
    QTest::newRow("garbage") << "garbage"
                             << "Formato di database";
    QTest::newRow("empty file") << "empty"
                                << "Formato di database";
    QTest::newRow("folder") << "folder"
                            << "è una cartella";
    QTest::newRow("missing file") << "missing"
                                  << "Impossibile trovare il file";
    QTest::newRow("Access signature, nothing behind") << "jet-header"
                                                      << "archivio";
    QTest::newRow("SQLite signature, nothing behind") << "sqlite-header"
                                                      << "archivio";
}

void TestArchiveDatabase::recognisesTheFormatByContent()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QString path = m_dir->filePath(QStringLiteral("archivio.mdb"));
    // The tables to ask for depend on the file: the shared Access file is opened for Table1, the
    // others for the default tables. The first entry is also the one queried after a successful
    // open.
    QStringList tables = ArchiveDatabase::defaultTables();
    if (kind == QLatin1String("sqlite")) {
        path = archiveWith(someClients());
    } else if (kind == QLatin1String("jet")) {
        SKIP_WITHOUT_SHARED_FIXTURE(jetFixture);
        path = m_dir->filePath(QStringLiteral("archivio.txt"));
        QVERIFY(QFile::copy(jetFixture, path));
        tables = { QStringLiteral("Table1") };
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(writeFile(path, QByteArray(5000, 'x')));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(writeFile(path, {}));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("jet-header")) {
        // The length is passed explicitly because the signature starts with a zero byte, and a
        // QByteArray built from the bare literal would stop there and be empty. Four bytes, the 15
        // characters of the name and the closing zero make 20. The zeros behind it get the file
        // past a check of the signature but hold no database.
        QVERIFY(
            writeFile(path, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(8192, '\0')));
    } else if (kind == QLatin1String("sqlite-header")) {
        QVERIFY(writeFile(path, QByteArray("SQLite format 3\x00", 16) + QByteArray(8192, '\x5a')));
    }

    try {
        const ArchiveDatabase archive = ArchiveDatabase::open(path, tables);
        QVERIFY2(error.isEmpty(), "opened a file that is no archive");
        const Snapshot rows = archive.openSnapshot(QStringLiteral("SELECT * FROM %1").arg(tables.first()));
        QVERIFY(rows.rowCount() > 0);
    } catch (const DatabaseError &failure) {
        // Needed besides the next check: contains() is true for an empty fragment, so a row that
        // should open would otherwise pass with whatever error was thrown. The path must be in the
        // message as well, so that the user can tell which file was meant.
        QVERIFY2(!error.isEmpty(), qPrintable(failure.description()));
        QVERIFY2(failure.description().contains(error), qPrintable(failure.description()));
        QVERIFY2(failure.description().contains(path), qPrintable(failure.description()));
    }
    // Holds for both outcomes: neither a finished nor a failed open may leave a temporary file in
    // the cache.
    QVERIFY(!cachedFiles().join(QLatin1Char(' ')).contains(QLatin1String(".tmp")));
}

void TestArchiveDatabase::valuesKeepTheirTypes()
{
    const ArchiveDatabase archive = ArchiveDatabase::open(archiveWith(someClients()));
    // The parameter is an int, while the ID comes back as a 64-bit integer.
    Snapshot client = archive.openSnapshot(QStringLiteral("SELECT * FROM clienti WHERE ID = ?"), { 42 });

    QCOMPARE(client.rowCount(), 1);
    QCOMPARE(client.value(QStringLiteral("ID")), QVariant(qint64(42)));
    QCOMPARE(client.value(QStringLiteral("RagioneSociale")), QVariant(QStringLiteral("Rossi & Figli")));
    QCOMPARE(
        client.value(QStringLiteral("NoteCliente")), QVariant(QStringLiteral("Prima riga\r\nseconda riga")));
    QCOMPARE(client.value(QStringLiteral("Fido")), QVariant(1234.5));
    QCOMPARE(client.value(QStringLiteral("Attivo")), QVariant(true));
    QCOMPARE(client.value(QStringLiteral("DataInserimento")),
        QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30))));

    // NULL and the empty text stay apart.
    QVERIFY(client.isNull(9));
    // Columns 8 and 9 are read by position, so these checks depend on the column order of clienti
    // in the generated archive. Inserting a column before them shifts both.
    QVERIFY(!client.isNull(8));
    QCOMPARE(client.value(8), QVariant(QString(QLatin1String(""))));
}

void TestArchiveDatabase::parametersAreNeverSpliced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");

    // Pasted into the query, this text would give RagioneSociale = 'x' OR '1'='1', which is true
    // for both clients and returns 2 rows. Bound as a value it equals no name and returns 0.
    QTest::newRow("always-true injection") << "x' OR '1'='1" << 0;
    QTest::newRow("statement injection") << "x'; DROP TABLE clienti; --" << 0;
    QTest::newRow("name with every dangerous character") << "O'Brien; DROP TABLE clienti; --" << 1;
}

void TestArchiveDatabase::parametersAreNeverSpliced()
{
    QFETCH(QString, name);
    QFETCH(int, rows);
    const ArchiveDatabase archive = ArchiveDatabase::open(archiveWith(someClients()));
    QCOMPARE(archive.openSnapshot(QStringLiteral("SELECT * FROM clienti WHERE RagioneSociale = ?"), { name })
                 .rowCount(),
        rows);
    // Runs after the query with the odd name: had its DROP TABLE been executed, this SELECT would
    // fail or return something other than the two clients.
    QCOMPARE(archive.openSnapshot(QStringLiteral("SELECT * FROM clienti")).rowCount(), 2);
}

void TestArchiveDatabase::numberParameterReadsNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("number");

    // Whole numbers are expected as qint64, while a decimal point or an exponent gives a double.
    // Zeros in front do not switch to octal: "0042" is 42, not 34.
    QTest::newRow("digits") << "42" << QVariant(qint64(42));
    QTest::newRow("blanks around") << " 42 " << QVariant(qint64(42));
    QTest::newRow("leading zeros") << "0042" << QVariant(qint64(42));
    QTest::newRow("negative") << "-7" << QVariant(qint64(-7));
    QTest::newRow("decimal") << "4.5" << QVariant(4.5);
    QTest::newRow("exponent") << "1e3" << QVariant(1000.0);
}

void TestArchiveDatabase::numberParameterReadsNumbers()
{
    QFETCH(QString, text);
    QFETCH(QVariant, number);
    const QVariant result = ArchiveDatabase::numberParameter(text);
    // The type is compared separately because QVariant treats numbers of different types as equal
    // when their values match. With the second check alone, "1e3" could come back as the integer
    // 1000 and still pass.
    QCOMPARE(result.typeId(), number.typeId());
    QCOMPARE(result, number);
}

void TestArchiveDatabase::numberParameterRejectsOtherText_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : { "", " ", "abc", "12abc", "4,5", "0x10", "inf", "nan", "1 2", "--1" })
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestArchiveDatabase::numberParameterRejectsOtherText()
{
    QFETCH(QString, text);
    try {
        ArchiveDatabase::numberParameter(text);
        QFAIL("accepted a text that is no number");
    } catch (const DatabaseError &error) {
        // The message quotes the text as it was passed in, blanks included: "1 2" must appear as
        // '1 2'.
        QVERIFY(error.description().startsWith(
            QStringLiteral("Tipo di dati non corrispondente nell'espressione criterio: '%1'").arg(text)));
    }
}

void TestArchiveDatabase::snapshotNavigationAndLookups()
{
    const ArchiveDatabase archive = ArchiveDatabase::open(archiveWith(someClients()));
    Snapshot rows
        = archive.openSnapshot(QStringLiteral("SELECT ID, RagioneSociale FROM clienti ORDER BY ID"));

    // Column names are found regardless of case, as the lookups of "id" and "RAGIONESOCIALE" show,
    // while columnNames() keeps the spelling of the query. Indexes start at 0, so with two columns
    // value(2) is the first one out of range and must throw.
    QCOMPARE(rows.columnNames(), (QStringList { "ID", "RagioneSociale" }));
    QVERIFY(!rows.isEof());
    QCOMPARE(rows.value(QStringLiteral("id")), QVariant(qint64(7)));
    QCOMPARE(rows.value(QStringLiteral("RAGIONESOCIALE")), rows.value(1));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.value(2));
    try {
        rows.value(QStringLiteral("email"));
        QFAIL("found a column the query does not have");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.description(),
            QStringLiteral("Elemento non trovato in questo insieme: il campo 'email' non esiste."));
    }

    // With two rows, the first step reaches ID 42 and the second the end. The end is a valid
    // position that isEof() reports, but reading there or stepping further throws. moveFirst()
    // must still work afterwards, so those errors may not spoil the snapshot.
    rows.moveNext();
    QCOMPARE(rows.value(0), QVariant(qint64(42)));
    rows.moveNext();
    QVERIFY(rows.isEof());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.value(0));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.moveNext());
    rows.moveFirst();
    QCOMPARE(rows.value(0), QVariant(qint64(7)));

    // A query without matches is no error: it gives a snapshot that is at its end from the start,
    // and the exception comes only when a value is read.
    Snapshot none = archive.openSnapshot(QStringLiteral("SELECT * FROM clienti WHERE ID = ?"), { 999 });
    QVERIFY(none.isEof());
    try {
        none.value(0);
        QFAIL("read a value without a current row");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.description(), QStringLiteral("Nessun record corrente."));
    }
}

void TestArchiveDatabase::queryFailuresAreDescribed_data()
{
    QTest::addColumn<QString>("sql");
    // How many values are bound, each of them the number 1. Comparing it with the placeholders in
    // the query gives the two numbers in the message: one question mark and nothing bound reads
    // "richiede 1" and "forniti 0".
    QTest::addColumn<int>("parameters");
    QTest::addColumn<QString>("description");

    QTest::newRow("table the archive lacks")
        << "SELECT * FROM auto" << 0 << "Impossibile trovare la tabella 'auto' nell'archivio.";
    QTest::newRow("unknown column") << "SELECT nonesiste FROM clienti" << 0
                                    << "Il campo 'nonesiste' non esiste nell'archivio.";
    QTest::newRow("parameter missing")
        << "SELECT * FROM clienti WHERE ID = ?" << 0
        << "Numero di parametri errato: la query ne richiede 1, ne sono stati forniti 0.";
    QTest::newRow("syntax") << "SELEC * FROM clienti" << 0 << "Errore di sintassi";
    QTest::newRow("writing") << "DELETE FROM clienti" << 0 << "Errore del motore di database";
}

void TestArchiveDatabase::queryFailuresAreDescribed()
{
    QFETCH(QString, sql);
    QFETCH(int, parameters);
    QFETCH(QString, description);

    // An SQLite archive without table `auto`.
    const QString path = m_dir->filePath(QStringLiteral("solo-clienti.sqlite"));
    QVERIFY(FixtureArchive::create(path, someClients()));
    {
        // The block ends the life of the QSqlDatabase handle before removeDatabase() is called. Qt
        // warns about a connection still in use and leaves its remaining queries unusable if a
        // handle outlives the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE auto")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));

    // Outside the try block on purpose: opening has to succeed without the table, and the missing
    // table is to be reported only by the query that names it.
    const ArchiveDatabase archive = ArchiveDatabase::open(path);
    try {
        archive.openSnapshot(sql, QVariantList(parameters, 1));
        QFAIL("the engine accepted a failing query");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.description().startsWith(description), qPrintable(error.description()));
    }
    // The same object must still answer after a failed query, and the count of 2 also shows that
    // the DELETE of the last row removed nothing.
    QCOMPARE(archive.openSnapshot(QStringLiteral("SELECT * FROM clienti")).rowCount(), 2);
}

void TestArchiveDatabase::craftedArchivesRunNoSqlOfTheirOwn_data()
{
    // %1 is the test folder; every case tries to write beside the archive.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<int>("rows"); // -1: refused as an ordinary DatabaseError

    // SQLite accepts a quoted string as a column type and keeps it as written. Copied without
    // quoting into a new CREATE TABLE, this type would close the statement after TEXT, run the
    // ATTACH behind it and hide the rest behind the comment mark. The archive must still open, and
    // its one client must be readable.
    QTest::newRow("column type attaching a new file")
        << R"sql(CREATE TABLE clienti (ID INTEGER, RagioneSociale "TEXT); ATTACH DATABASE '%1/x' AS x; )sql"
           R"sql(CREATE TABLE x.t(a); --");)sql"
        << 1;
    // Aims at altro.db, which the test creates beforehand with one row in table t. A DELETE that
    // ran would change the bytes of that file without adding a new one, so the list of files alone
    // would not show it.
    QTest::newRow("column type emptying another database")
        << R"sql(CREATE TABLE clienti (ID INTEGER, RagioneSociale "TEXT); ATTACH DATABASE '%1/altro.db' )sql"
           R"sql(AS o; DELETE FROM o.t; --");)sql"
        << 1;
    QTest::newRow("column type loading an extension")
        << R"sql(CREATE TABLE clienti (ID INTEGER, RagioneSociale "TEXT); SELECT load_extension('%1/x'); --");)sql"
        << 1;
    // A doubled quote inside a quoted name stands for one quote character, so the first column's
    // name itself contains a quote followed by SQL. The second name holds a single quote, which
    // covers names placed in string literals too.
    QTest::newRow("names full of quotes")
        << R"sql(CREATE TABLE clienti ("ID"")); ATTACH DATABASE '%1/x' AS x; --" INTEGER, )sql"
           R"sql("Ragione'Sociale" "VARCHAR(40)");)sql"
        << 1;
    // Here clienti is a view that would show the rows of segreti. Opening or querying it has to
    // end in a DatabaseError that names the file.
    QTest::newRow("view over another table")
        << R"sql(CREATE TABLE segreti (ID INTEGER, RagioneSociale TEXT); )sql"
           R"sql(INSERT INTO segreti VALUES (1, 'segreto'); )sql"
           R"sql(CREATE VIEW clienti AS SELECT * FROM segreti;)sql"
        << -1;
}

void TestArchiveDatabase::craftedArchivesRunNoSqlOfTheirOwn()
{
    QFETCH(QString, schema);
    QFETCH(int, rows);
    const QString folder = m_dir->filePath(QStringLiteral("archivi"));
    QVERIFY(QDir().mkpath(folder));
    const QString other = folder + QStringLiteral("/altro.db");
    QVERIFY(writeSqlite(other, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);")));
    const QByteArray otherBefore = contentOf(other);

    const QString path = folder + QStringLiteral("/off.mdb");
    QString sql = schema.arg(folder);
    // The tables get one client to read back. The view is left out because SQLite refuses an
    // INSERT into a plain view, and writeSqlite() would then report failure.
    if (!sql.contains(QLatin1String("VIEW")))
        sql += QStringLiteral(" INSERT INTO clienti VALUES (1, 'Rossi');");
    QVERIFY(writeSqlite(path, sql));
    // Taken after both files exist, so the later comparison reports a file named x as well as a
    // journal left behind by SQLite.
    const QStringList before = QDir(folder).entryList(QDir::Files);

    try {
        const Snapshot clients
            = ArchiveDatabase::open(path).openSnapshot(QStringLiteral("SELECT * FROM clienti"));
        // For the refused case rows is -1, which matches no row count, so an open that wrongly
        // succeeds fails here instead of passing unnoticed.
        QCOMPARE(clients.rowCount(), rows);
        QCOMPARE(clients.value(1), QVariant(QStringLiteral("Rossi")));
    } catch (const DatabaseError &error) {
        QVERIFY2(rows < 0, qPrintable(error.description()));
        QVERIFY2(error.description().contains(path), qPrintable(error.description()));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    QCOMPARE(contentOf(other), otherBefore);
}

void TestArchiveDatabase::unchangedArchiveIsNotReadAgain()
{
    const QString path = archiveWith(someClients());
    // Without this the archive would count as recently modified, and each open would read it
    // again.
    QVERIFY(settle(path, 60));
    const int reads = SnapshotCache::archiveReads();
    const QString snapshot = ArchiveDatabase::open(path).snapshotPath();
    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);
    const QDateTime written = QFileInfo(snapshot).lastModified();

    for (int i = 0; i < 3; ++i) {
        const ArchiveDatabase again = ArchiveDatabase::open(path);
        QCOMPARE(again.snapshotPath(), snapshot);
        QCOMPARE(
            again.openSnapshot(QStringLiteral("SELECT COUNT(*) FROM clienti")).value(0), QVariant(qint64(2)));
    }
    // Another name for the same file is the same archive.
    const QString link = m_dir->filePath(QStringLiteral("collegamento.mdb"));
    QVERIFY(QFile::link(path, link));
    QCOMPARE(ArchiveDatabase::open(link).snapshotPath(), snapshot);

    // Four more opens, three by the original name and one through the symbolic link, have added
    // nothing to the single read. The unchanged timestamp also rules out a snapshot rewritten
    // under the same name.
    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);
    QCOMPARE(QFileInfo(snapshot).lastModified(), written);
}

void TestArchiveDatabase::changedArchiveIsReadAgain()
{
    const QString path = archiveWith(someClients());
    QVERIFY(settle(path, 60));
    const QString first = ArchiveDatabase::open(path).snapshotPath();
    const int reads = SnapshotCache::archiveReads();

    QList<FixtureArchive::Client> clients = someClients();
    clients[0].ragioneSociale = QStringLiteral("Rossi & Figli S.n.c.");
    archiveWith(clients);
    // Set to 30 seconds and not 60 so that the timestamp surely differs from the one the first
    // snapshot was made with, while the file still counts as settled. The longer name changes the
    // content as well.
    QVERIFY(settle(path, 30));
    const ArchiveDatabase changed = ArchiveDatabase::open(path);

    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);
    QVERIFY(changed.snapshotPath() != first);
    QVERIFY2(!QFileInfo::exists(first), "the outdated snapshot was kept");
    QCOMPARE(
        changed.openSnapshot(QStringLiteral("SELECT RagioneSociale FROM clienti WHERE ID = 42")).value(0),
        QVariant(QStringLiteral("Rossi & Figli S.n.c.")));
}

// Its next change could keep size and timestamp: nothing read now is reused.
void TestArchiveDatabase::recentlyModifiedArchiveIsReadAtEveryOpen()
{
    const QString path = archiveWith(someClients());
    const int reads = SnapshotCache::archiveReads();
    const ArchiveDatabase first = ArchiveDatabase::open(path);
    const ArchiveDatabase second = ArchiveDatabase::open(path);
    QCOMPARE(SnapshotCache::archiveReads(), reads + 2);
    QVERIFY(first.snapshotPath() != second.snapshotPath());
    // The second open removes the earlier snapshot although the object first still exists, so a
    // snapshot path is not guaranteed to stay valid for as long as the object that returned it.
    QVERIFY(!QFileInfo::exists(first.snapshotPath()));
    QCOMPARE(second.openSnapshot(QStringLiteral("SELECT * FROM clienti")).rowCount(), 2);

    QVERIFY(settle(path, 60));
    ArchiveDatabase::open(path);
    ArchiveDatabase::open(path);
    // Of the two opens after settling, the first has to read once more, because what was read
    // while the file was recent may not be reused. The second reuses that result, so the total is
    // 2 + 1 = 3. One file is left of the three written.
    QCOMPARE(SnapshotCache::archiveReads(), reads + 3);
    QCOMPARE(cachedFiles().size(), 1);
}

void TestArchiveDatabase::archiveIsNeverWritten()
{
    QStringList paths { archiveWith(someClients()) };
    if (SharedFixtures::present(jetFixture)) {
        paths.append(m_dir->filePath(QStringLiteral("access.mdb")));
        QVERIFY(QFile::copy(jetFixture, paths.last()));
    }
    // Lists files only, so the cache folder that appears inside the same directory during the test
    // does not disturb the comparison at the end.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    for (const QString &path : std::as_const(paths)) {
        const QByteArray content = contentOf(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        const QStringList tables = path.endsWith(QLatin1String("access.mdb"))
            ? QStringList { QStringLiteral("Table1") }
            : ArchiveDatabase::defaultTables();

        const ArchiveDatabase archive = ArchiveDatabase::open(path, tables);
        // The result is dropped on purpose. Both ways of reading, the snapshot and the Qt
        // connection, are used once so that any side effect on the archive would show.
        archive.openSnapshot(QStringLiteral("SELECT * FROM %1").arg(tables.first()));
        {
            QSqlDatabase db = archive.qtConnection(QStringLiteral("never-written"));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("SELECT * FROM %1").arg(tables.first())));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("never-written"));

        QCOMPARE(contentOf(path), content);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }
    // No lock, journal or other file next to the archives.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
}

void TestArchiveDatabase::damagedSnapshotIsReadAgain_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("whileOpen"); // damaged after the archive was opened

    QTest::newRow("emptied") << "empty" << false;
    QTest::newRow("cut short") << "truncated" << false;
    QTest::newRow("overwritten") << "garbage" << false;
    QTest::newRow("emptied while open") << "empty" << true;
    QTest::newRow("overwritten while open") << "garbage" << true;
}

void TestArchiveDatabase::damagedSnapshotIsReadAgain()
{
    QFETCH(QString, damage);
    QFETCH(bool, whileOpen);
    const QString path = archiveWith(someClients());
    QVERIFY(settle(path, 60));
    const ArchiveDatabase opened = ArchiveDatabase::open(path);
    const QString snapshot = opened.snapshotPath();
    const QByteArray content = contentOf(snapshot);
    // Makes sure that half of the content is still more than 4096 bytes. The shortened snapshot
    // then keeps its beginning, and the damage is not the same as in the emptied case.
    QVERIFY(content.size() > 8192);
    if (damage == QLatin1String("empty"))
        QVERIFY(writeFile(snapshot, {}));
    else if (damage == QLatin1String("truncated"))
        QVERIFY(writeFile(snapshot, content.left(content.size() / 2)));
    else
        QVERIFY(writeFile(snapshot, QByteArray(content.size(), '\x13')));

    // The overwritten snapshot keeps its size, so comparing sizes would not reveal the damage.
    const int reads = SnapshotCache::archiveReads();
    // With whileOpen the query goes through the object opened before the damage, so the damage has
    // to be noticed at query time and not only on opening. The conditional yields a temporary copy
    // of opened, so the second call starts from the original object again and must still find the
    // repaired snapshot without another read.
    const auto clients = [&] {
        return (whileOpen ? opened : ArchiveDatabase::open(path))
            .openSnapshot(QStringLiteral("SELECT * FROM clienti"))
            .rowCount();
    };
    QCOMPARE(clients(), 2);
    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);
    QCOMPARE(clients(), 2);
    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);
}

void TestArchiveDatabase::qtConnectionFiltersAndSortsReadOnly()
{
    QList<FixtureArchive::Client> clients;
    qint64 id = 1;
    for (const char *name :
        { "Zeta", "rossi", "Àlfa", "ROSSO", "Alfa", "100% Bio", "1000 Bio", "Rossi & C." }) {
        FixtureArchive::Client client;
        client.id = id++;
        client.ragioneSociale = QString::fromUtf8(name);
        clients.append(client);
    }
    const ArchiveDatabase archive = ArchiveDatabase::open(archiveWith(clients));
    const QString connection = QStringLiteral("grid");
    {
        QSqlDatabase db = archive.qtConnection(connection);
        QSqlQuery query(db);
        const auto names = [&](const QString &prefix) {
            QStringList result;
            // plicora_prefix and the PLICORA collation are not part of SQLite. They exist only on
            // a connection from qtConnection(), so this statement would fail to prepare on a plain
            // one.
            query.prepare(
                QStringLiteral("SELECT RagioneSociale FROM clienti WHERE plicora_prefix(RagioneSociale, ?) "
                               "ORDER BY RagioneSociale COLLATE PLICORA"));
            query.addBindValue(prefix);
            if (!query.exec())
                qWarning() << query.lastError().text();
            while (query.next())
                result.append(query.value(0).toString());
            return result;
        };
        // Case is ignored in both filter and order: "ro" finds "ROSSO" too, and it sorts after the
        // two names starting with "Rossi" in spite of its capitals.
        QCOMPARE(names(QStringLiteral("ro")), (QStringList { "rossi", "Rossi & C.", "ROSSO" }));
        // Accents folded on both sides, as the list sorts them.
        QCOMPARE(names(QStringLiteral("a")), (QStringList { "Alfa", "Àlfa" }));
        QCOMPARE(names(QStringLiteral("àL")), (QStringList { "Alfa", "Àlfa" }));
        // The percent sign is an ordinary character. Used as a LIKE pattern, "100%" would also
        // match "1000 Bio".
        QCOMPARE(names(QStringLiteral("100%")), (QStringList { "100% Bio" }));
        QCOMPARE(names(QStringLiteral("")).size(), 8);
        QCOMPARE(names(QStringLiteral("")).first(), QStringLiteral("100% Bio"));
        // Skips the two names that begin with digits, and expects the plain letter before the
        // accented one where both fold to the same text.
        QCOMPARE(names(QStringLiteral("")).mid(2, 2), (QStringList { "Alfa", "Àlfa" }));

        QVERIFY(!query.exec(QStringLiteral("DELETE FROM clienti")));
        db.close();
    }
    // The same name again gives a working connection.
    QVERIFY(archive.qtConnection(connection).isOpen());
    // The false keeps database() from opening the connection just to close it. The handle is a
    // temporary that is gone by the end of the statement, so none is left when the name is
    // removed.
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

void TestArchiveDatabase::readerFailuresBecomeDatabaseErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("description");

    // In the scripts, $$ is the shell's own process, so the signal hits the reader itself, and $2
    // is the second argument, the path at which the snapshot is expected.
    QTest::newRow("crash") << "kill -SEGV $$"
                           << "il programma di lettura si è interrotto";
    QTest::newRow("refusal") << "echo 'Archivio rifiutato per prova.' >&2; exit 2"
                             << "Archivio rifiutato per prova.";
    QTest::newRow("odd exit") << "exit 3"
                              << "(codice di uscita 3)";
    // This row and the next exit with 0, so a successful exit code is not enough: the file must
    // exist and be a usable database.
    QTest::newRow("garbage snapshot") << "printf 'non sono un database' > \"$2\"; exit 0"
                                      << "ha prodotto un risultato non valido";
    QTest::newRow("no snapshot") << "exit 0"
                                 << "ha prodotto un risultato non valido";
    QTest::newRow("missing program") << ""
                                     << "Impossibile avviare il programma di lettura";
}

void TestArchiveDatabase::readerFailuresBecomeDatabaseErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, description);
    const QString path = archiveWith(someClients());
    const QString reader = script.isEmpty() ? m_dir->filePath(QStringLiteral("nessun-lettore"))
                                            : writeFakeReader(m_dir->path(), script);
    qputenv("PLICORA_JET_SNAPSHOT", QFile::encodeName(reader));

    try {
        ArchiveDatabase::open(path);
        QFAIL("opened an archive the reader failed on");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.description().contains(description), qPrintable(error.description()));
    }
    // Also covers the script that wrote text to the snapshot path before exiting with 0: the
    // rejected file must be removed, or a later open could find it.
    QVERIFY2(cachedFiles().isEmpty(), qPrintable(cachedFiles().join(QLatin1Char(' '))));

    // The real reader still reads the same file.
    qunsetenv("PLICORA_JET_SNAPSHOT");
    // The archive is the same and was not settled, unlike in
    // readerFailureIsRememberedUntilTheFileChanges(), so the earlier failure must not keep the
    // file from being read now.
    QCOMPARE(ArchiveDatabase::open(path).openSnapshot(QStringLiteral("SELECT * FROM clienti")).rowCount(), 2);
}

void TestArchiveDatabase::readerTimeoutStopsItsProcessGroup()
{
    const QString pidFile = m_dir->filePath(QStringLiteral("sleeper.pid"));
    // The script starts sleep as a child of its own and notes that child's process number.
    // Stopping just the shell would leave sleep running, so the test passes only if the time limit
    // ends the whole group.
    qputenv("PLICORA_JET_SNAPSHOT",
        QFile::encodeName(writeFakeReader(
            m_dir->path(), QStringLiteral("sleep 300 &\necho $! > '%1'\nwait").arg(pidFile))));
    // Long enough for the script to write its file, which is read below. The message gives whole
    // seconds, and 1500 ms must appear as 2, not cut down to 1.
    SnapshotCache::setTimeLimit(1500ms);

    try {
        ArchiveDatabase::open(archiveWith(someClients()));
        QFAIL("a reader that never ends gave a snapshot");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.description().contains(QLatin1String("nessuna risposta entro 2 secondi")),
            qPrintable(error.description()));
    }
    bool ok = false;
    const qint64 sleeper = contentOf(pidFile).trimmed().toLongLong(&ok);
    QVERIFY(ok);
    // A stopped process does not vanish at once, so the state is polled for up to 10 seconds. That
    // is far less than the 300 seconds of sleep, so it cannot have ended by itself.
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(sleeper), 10000);
    QVERIFY(cachedFiles().isEmpty());
}

void TestArchiveDatabase::readerFailureIsRememberedUntilTheFileChanges()
{
    const QString path = archiveWith(someClients());
    QVERIFY(settle(path, 60));
    qputenv(
        "PLICORA_JET_SNAPSHOT", QFile::encodeName(writeFakeReader(m_dir->path(), QStringLiteral("exit 2"))));
    const int reads = SnapshotCache::archiveReads();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ArchiveDatabase::open(path));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ArchiveDatabase::open(path));
    // The failed attempt counts as a read, and the second open must throw from the remembered
    // result without starting the reader again, so two failures add just one.
    QCOMPARE(SnapshotCache::archiveReads(), reads + 1);

    QList<FixtureArchive::Client> more = someClients();
    more.append(more.first());
    // The added client is a copy of the first, so it needs an ID of its own; otherwise 42 would
    // occur twice.
    more.last().id = 43;
    archiveWith(more);
    QVERIFY(settle(path, 30));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ArchiveDatabase::open(path));
    // The fake reader is still in place, so opening fails again, but the counter shows that the
    // changed file was really tried once more.
    QCOMPARE(SnapshotCache::archiveReads(), reads + 2);
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code for Q_OBJECT, which has to follow the class because the class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestArchiveDatabase)
#include "tst_archive_database.moc"
