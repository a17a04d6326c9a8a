/*
 * Reads Access files through ArchiveDatabase and checks the first row of each query for exact
 * values. One data-driven test walks over shared fixture files and compares types as well as
 * values, two tests check the error texts, and the last writes an archive with the Jet writer and
 * reads it back. Tests that need a fixture skip themselves when it is absent. The cache directory
 * is redirected once, before the first archive is opened.
 */
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"
#include "tests/support/SharedFixtures.h"
#include "tools/jetwriter/ArchiveSchema.h"
#include "tools/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Access files read through the child reader: genuine Access-made files
// where they are available, and files built by our own Jet writer.
class TestJetArchives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void genuineFilesReadExactly_data();
    void genuineFilesReadExactly();
    void encryptedFileIsAnError();
    void archiveWithoutTheTablesOpensButHasNoClients();
    void writtenArchiveReadsBackExactly();

private:
    // Lives as long as the test object, so the cache directory stays usable through every test and
    // is deleted with its contents at the end.
    QTemporaryDir m_cache;
};

namespace {

// The path is taken as Latin-1 and is not checked for existence; callers pass the result to the
// skip macro before they open it.
QString fixture(const char *relativePath)
{
    return SharedFixtures::path(QStringLiteral("jet/") + QLatin1String(relativePath));
}

// Builds a local time, which is what QDateTime assumes when no zone is given. The time defaults to
// midnight, the form a date without a time is expected in.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Returns the columns of the first row in SELECT order. A query that finds nothing gives an empty
// list, so callers see it as a wrong size or an unequal list and never read past the end.
QVariantList firstRow(const ArchiveDatabase &archive, const QString &sql)
{
    Snapshot rows = archive.openSnapshot(sql);
    QVariantList values;
    for (int i = 0; !rows.isEof() && i < rows.columnCount(); ++i)
        values.append(rows.value(i));
    return values;
}

} // namespace

void TestJetArchives::initTestCase()
{
    QVERIFY(m_cache.isValid());
    // Qt takes the cache location on Linux from this variable. It has to be set before the first
    // open, so that cached data from earlier runs or from the user's own profile plays no part.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
}

void TestJetArchives::genuineFilesReadExactly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("expected");

    // Shared by the three file formats, which must therefore give identical results. Whole numbers
    // are expected as qint64 whatever the width of their column, and Yes/No as bool.
    const QVariantList basicTypes { QStringLiteral("abcdefg"), qint64(2), qint64(222), qint64(333333333),
        444.555, at(1974, 9, 21), 3.5, true };
    const QString basicQuery
        = QStringLiteral("SELECT A, C, D, E, F, G, H, I FROM Table1 WHERE B = 'hijklmnop'");
    QTest::newRow("Jet 3, every basic type")
        << fixture("mdb-reader/V1997/test.mdb") << QStringList { "Table1" } << basicQuery << basicTypes;
    QTest::newRow("Jet 4, every basic type")
        << fixture("mdb-reader/V2000/test.mdb") << QStringList { "Table1" } << basicQuery << basicTypes;
    QTest::newRow("ACE (.accdb), every basic type")
        << fixture("mdb-reader/V2007/test.accdb") << QStringList { "Table1" } << basicQuery << basicTypes;
    // 0.0 must stay a double and false a bool. The type check in the test keeps either from
    // passing as a null or an integer 0.
    QTest::newRow("Yes/No false and zero dates")
        << fixture("mdb-reader/V2000/test.mdb") << QStringList { "Table1" }
        << "SELECT A, F, G, I FROM Table1 WHERE A = 'a'"
        << QVariantList { QStringLiteral("a"), 0.0, at(1981, 12, 12), false };

    const QString nwind = fixture("mdbtestdata/nwind.mdb");
    // Jet 3 stores text in a code page, one byte per Western letter, so é and ã come out right
    // only if the bytes are converted to Unicode.
    QTest::newRow("Jet 3 code page text")
        << nwind << QStringList { "Customers" }
        << "SELECT CompanyName, City FROM Customers WHERE CustomerID = 'COMMI'"
        << QVariantList { QStringLiteral("Comércio Mineiro"), QStringLiteral("São Paulo") };
    // A null must arrive as an untyped QVariant; a null or empty QString would fail the type
    // comparison.
    QTest::newRow("Jet 3 null column") << nwind << QStringList { "Customers" }
                                       << "SELECT Region, Fax FROM Customers WHERE CustomerID = 'ANTON'"
                                       << QVariantList { QVariant(), QVariant() };
    QTest::newRow("accented table name") << nwind << QStringList { "Umsätze" }
                                         << "SELECT COUNT(*) FROM Umsätze" << QVariantList { qint64(830) };
    // The count shows that no page of rows was lost or read twice, the sum that the values in them
    // are right. The name contains a blank, so the SQL has to quote it.
    QTest::newRow("many data pages") << nwind << QStringList { "Order Details" }
                                     << "SELECT COUNT(*), SUM(Quantity) FROM \"Order Details\""
                                     << QVariantList { qint64(2155), qint64(51317) };
    QTest::newRow("table name in other letter case")
        << nwind << QStringList { "customers" } << "SELECT COUNT(*) FROM customers"
        << QVariantList { qint64(91) };

    const QString dates = fixture("mdbtestdata/DateTestDatabase.mdb");
    QTest::newRow("memo with CR LF") << dates << QStringList { "DateTest" }
                                     << "SELECT LongTextCol, ShortTextCol FROM DateTest WHERE IDCol = 6"
                                     << QVariantList { QStringLiteral("New line\r\nin field"),
                                            QStringLiteral("No new line") };
    QTest::newRow("year 9999") << dates << QStringList { "DateTest" }
                               << "SELECT DateTimeCol FROM DateTest WHERE IDCol = 2"
                               << QVariantList { at(9999, 1, 1) };
    // Access counts days from 30 December 1899. The first two dates are negative (1 January 1899
    // is day -363), while 1 January 1900 is day 2, so both sides of zero are covered.
    QTest::newRow("years around 1900") << dates << QStringList { "DateTest" }
                                       << "SELECT DateTimeCol, DateCol, TimeCol FROM DateTest WHERE IDCol = 3"
                                       << QVariantList { at(1898, 1, 1), at(1899, 1, 1), at(1900, 1, 1) };
    QTest::newRow("years before 1000") << dates << QStringList { "DateTest" }
                                       << "SELECT DateTimeCol, DateCol, TimeCol FROM DateTest WHERE IDCol = 4"
                                       << QVariantList { at(632, 1, 1), at(633, 1, 1), at(634, 1, 1) };

    const QString unicode = fixture("jackcess/V2003/testUnicodeCompV2003.mdb");
    // "Table" is an SQL keyword and needs its quotes. The following rows read the same column with
    // scripts that do not fit in one byte per character.
    QTest::newRow("compressed Finnish")
        << unicode << QStringList { "Table" } << "SELECT Unicode FROM \"Table\" WHERE ID = 2"
        << QVariantList { QStringLiteral("ääkkösiä") };
    QTest::newRow("Cyrillic") << unicode << QStringList { "Table" }
                              << "SELECT Unicode FROM \"Table\" WHERE ID = 3"
                              << QVariantList { QStringLiteral("Мир") };
    QTest::newRow("Japanese") << unicode << QStringList { "Table" }
                              << "SELECT Unicode FROM \"Table\" WHERE ID = 5"
                              << QVariantList { QStringLiteral("漢字仮名交じり文") };

    // A moved row leaves a pointer in its old place. Counting both the pointer and its target
    // would give more than 7, and ignoring the pointer would give fewer.
    QTest::newRow("rows moved to overflow pages")
        << fixture("jackcess/V2000/overflowTestV2000.mdb") << QStringList { "Table1" }
        << "SELECT COUNT(*), MAX(data9) FROM Table1"
        << QVariantList { qint64(7), QStringLiteral("row3col9") };
    QTest::newRow("deleted rows skipped")
        << fixture("jackcess/V2000/delTestV2000.mdb") << QStringList { "Table" }
        << "SELECT COUNT(*), MIN(a) FROM \"Table\"" << QVariantList { qint64(2), QStringLiteral("v") };
    // SELECT * is deliberate here: a deleted column that came back would make the row longer than
    // four values.
    QTest::newRow("deleted columns skipped")
        << fixture("jackcess/V2000/delColTestV2000.mdb") << QStringList { "Table1" }
        << "SELECT * FROM Table1 WHERE id = 3"
        << QVariantList { qint64(3), qint64(5), QStringLiteral("bar"), QStringLiteral("bar2") };
    // No password is handed to open; the data has to be readable without one.
    QTest::newRow("database password")
        << fixture("mdb-reader/password/V2000_with-password.mdb") << QStringList { "Table1" }
        << "SELECT Data FROM Table1 WHERE ID = 3" << QVariantList { QStringLiteral("Three") };
    QTest::newRow("decimal columns") << fixture("mdb-reader/V2000/numeric.mdb") << QStringList { "test" }
                                     << "SELECT col1, col5, col6 FROM test"
                                     << QVariantList { QStringLiteral("some data"), qint64(4), qint64(-1) };
    // Jet 4 pages hold 4096 bytes, so 22970 bytes need at least six of them. The length falls
    // short if the chain of pages is not followed to its end.
    QTest::newRow("OLE object whole")
        << fixture("jackcess/V2000/test2V2000.mdb") << QStringList { "MSP_PROJECTS" }
        << "SELECT PROJ_NAME, length(RESERVED_BINARY_DATA) FROM MSP_PROJECTS"
        << QVariantList { QStringLiteral("Project1"), qint64(22970) };
}

void TestJetArchives::genuineFilesReadExactly()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    QFETCH(QString, sql);
    QFETCH(QVariantList, expected);
    // Has to come before open, which would otherwise be given a file that is not there.
    SKIP_WITHOUT_SHARED_FIXTURE(file);

    const ArchiveDatabase archive = ArchiveDatabase::open(file, tables);
    const QVariantList values = firstRow(archive, sql);
    // Checked first because the loop indexes both lists with the same counter.
    QCOMPARE(values.size(), expected.size());
    for (int i = 0; i < values.size(); ++i) {
        // QVariant compares numbers across types, so an int 2 would equal qint64(2). Comparing the
        // type ids first makes such a change fail.
        QCOMPARE(values.at(i).typeId(), expected.at(i).typeId());
        QCOMPARE(values.at(i), expected.at(i));
    }
}

void TestJetArchives::encryptedFileIsAnError()
{
    const QString file = fixture("mdb-reader/encryption/office-agile-4.2.accdb");
    SKIP_WITHOUT_SHARED_FIXTURE(file);
    try {
        ArchiveDatabase::open(file);
        // Reached only when open did not throw, which is itself the failure.
        QFAIL("read an encrypted archive");
    } catch (const DatabaseError &error) {
        QVERIFY2(
            error.description().contains(QStringLiteral("non è leggibile")), qPrintable(error.description()));
    }
}

void TestJetArchives::archiveWithoutTheTablesOpensButHasNoClients()
{
    const QString file = fixture("mdb-reader/V2000/empty.mdb");
    SKIP_WITHOUT_SHARED_FIXTURE(file);
    // Stands outside the try block on purpose: opening must succeed even though the tables are
    // absent, and the error is due only when one of them is queried.
    const ArchiveDatabase archive = ArchiveDatabase::open(file);
    try {
        archive.openSnapshot(QStringLiteral("SELECT * FROM clienti"));
        QFAIL("found a table the archive does not have");
    } catch (const DatabaseError &error) {
        QCOMPARE(
            error.description(), QStringLiteral("Impossibile trovare la tabella 'clienti' nell'archivio."));
    }
}

void TestJetArchives::writtenArchiveReadsBackExactly()
{
    // Declared before the archive, so it is destroyed after it and the file outlives its reader.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("off.mdb"));

    QString longNote;
    // Lines are 39 to 42 characters long, so the loop stops after 2408 of them at 100026
    // characters, far more than one page holds. The line numbers make a lost, repeated or swapped
    // piece show up in the comparison.
    for (int line = 0; longNote.size() < 100000; ++line)
        longNote += QStringLiteral("Riga %1 della nota: è così, perché sì.\r\n").arg(line);

    jet::Table clienti { QStringLiteral("clienti"), jet::clientiColumns(), {} };
    // Nineteen values in the order of clientiColumns(). The tenth is an empty text and the
    // eleventh a null, side by side, so confusing the two is noticed.
    clienti.rows.append({ 1, QStringLiteral("Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
        QStringLiteral("Lecce"), QStringLiteral("LE"), QStringLiteral("73100"), QStringLiteral("03987120751"),
        QStringLiteral("CFFSBT03L01E506Q"), QStringLiteral("0832 303012"), QString(QLatin1String("")),
        QVariant(), longNote, QStringLiteral("ordini@caffe.example"), QStringLiteral("C0002"), 102,
        QStringLiteral("NO"), at(2024, 2, 29, 13, 45, 30), 2500.5, true });
    QVariantList nulls(19);
    nulls[0] = 2;
    // Access Yes/No columns cannot hold a null, so this one gets false while the rest of the row
    // after the key stays null.
    nulls[18] = false;
    clienti.rows.append(nulls);
    // Enough rows for many data pages.
    for (int id = 3; id < 1500; ++id) {
        clienti.rows.append({ id, QStringLiteral("Cliente %1").arg(id), QStringLiteral("Via Roma %1").arg(id),
            QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant(), QVariant(), id, QStringLiteral("SI"), QVariant(), double(id) / 4,
            id % 2 == 0 });
    }
    jet::Table autoTable { QStringLiteral("auto"), jet::autoColumns(), {} };
    autoTable.rows.append({ 1, QStringLiteral("Fiat Ducato"), QVariant(), QStringLiteral("ZFA250"),
        QStringLiteral("Tagliando\r\nogni 30.000 km"), 1, QStringLiteral("GA482KL"), at(1899, 12, 30) });
    // Before day zero Access counts the day downwards but the time of day still forwards: 29
    // December 1899 at 06:00 is stored as -1.25, not -0.75. The 1800 row below tests the same rule
    // far from zero.
    autoTable.rows.append({ 1, QStringLiteral("Iveco Daily"), QStringLiteral("Cassonato"), QVariant(),
        QVariant(), 2, QVariant(), at(1899, 12, 29, 6, 0) });
    autoTable.rows.append(
        { 1, QVariant(), QVariant(), QVariant(), QVariant(), 3, QVariant(), at(1800, 1, 1, 12, 30) });
    jet::writeDatabase(path, { clienti, autoTable });

    const ArchiveDatabase archive = ArchiveDatabase::open(path);
    // The writer was given plain ints for 1 and 102; the reader returns them as qint64.
    QCOMPARE(firstRow(archive, QStringLiteral("SELECT * FROM clienti WHERE ID = 1")),
        (QVariantList { qint64(1), QStringLiteral("Caffè Sùbito S.r.l."),
            QStringLiteral("Piazza Sant'Oronzo, 3"), QStringLiteral("Lecce"), QStringLiteral("LE"),
            QStringLiteral("73100"), QStringLiteral("03987120751"), QStringLiteral("CFFSBT03L01E506Q"),
            QStringLiteral("0832 303012"), QString(QLatin1String("")), QVariant(), longNote,
            QStringLiteral("ordini@caffe.example"), QStringLiteral("C0002"), qint64(102),
            QStringLiteral("NO"), at(2024, 2, 29, 13, 45, 30), 2500.5, true }));

    const QVariantList empty = firstRow(archive, QStringLiteral("SELECT * FROM clienti WHERE ID = 2"));
    QCOMPARE(empty.size(), 19);
    // Leaves out column 0, the key, and column 18, the Yes/No value. A failure reports the column
    // number.
    for (int column = 1; column < 18; ++column)
        QVERIFY2(empty.at(column).isNull(), qPrintable(QString::number(column)));
    QCOMPARE(empty.at(18), QVariant(false));
    // Rows 1 and 2 plus ids 3 to 1499 make 1499. Attivo is true for row 1 and for the 748 even ids
    // from 4 to 1498, hence 749. The generated Fido values end at 1499 / 4 = 374.75, so the
    // maximum is row 1's 2500.5.
    QCOMPARE(firstRow(archive, QStringLiteral("SELECT COUNT(*), SUM(Attivo), MAX(Fido) FROM clienti")),
        (QVariantList { qint64(1499), qint64(749), 2500.5 }));

    QCOMPARE(firstRow(archive, QStringLiteral("SELECT * FROM auto WHERE autoid = 1")),
        (QVariantList { qint64(1), QStringLiteral("Fiat Ducato"), QVariant(), QStringLiteral("ZFA250"),
            QStringLiteral("Tagliando\r\nogni 30.000 km"), qint64(1), QStringLiteral("GA482KL"),
            at(1899, 12, 30) }));
    QCOMPARE(firstRow(archive, QStringLiteral("SELECT dataprossimamanutenzione FROM auto WHERE autoid = 2")),
        (QVariantList { at(1899, 12, 29, 6, 0) }));
    QCOMPARE(firstRow(archive, QStringLiteral("SELECT dataprossimamanutenzione FROM auto WHERE autoid = 3")),
        (QVariantList { at(1800, 1, 1, 12, 30) }));
}

QTEST_GUILESS_MAIN(TestJetArchives)
#include "tst_jet_archives.moc"
