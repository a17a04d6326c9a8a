// Writes Jet 4 files and reads them back through libmdb, the library the
// program itself reads archives with: libmdb is the judge of correctness.

#include "tools/jetwriter/ArchiveSchema.h"
#include "tools/jetwriter/JetWriter.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

// glib first: mdbtools.h includes it inside its own extern "C".
#include <glib.h>
#include <mdbtools.h>

using jet::Column;
using jet::ColumnType;
using jet::Table;

namespace {

// Capacity in bytes of every bound column buffer and of the limit given to libmdb, so the two stay
// equal. The largest memo tested, 51200 mostly two-byte characters, takes under 100 KB as UTF-8. A
// table with 19 columns costs 19 MiB while it is read.
constexpr size_t BindSize = 1024 * 1024;

// A table as libmdb reads it: column names, libmdb types and sizes, the row
// count in the table definition, and every row as typed values.
struct ReadBack
{
    // names, types and sizes run parallel, one entry per column in libmdb's order; each row in
    // rows and storedTexts uses the same index.
    QStringList names;
    QList<int> types;
    QList<int> sizes;
    unsigned declaredRows = 0;
    QList<QVariantList> rows;
    // Text columns decoded from the row's bytes, past libmdb's UCS-2 conversion
    // (which turns each half of a surrogate pair into "?").
    QList<QVariantList> storedTexts;
    // Distinct pages on which fetched rows were found, not the pages allocated to the table.
    int dataPages = 0;
    // First byte of the table's usage map: the tests expect 0 for an inline map and 1 for separate
    // bitmap pages. The initial 0xff matches neither.
    unsigned char usageMapType = 0xff;
};

// Turns a Jet day number into a date and time. For example -1.25 gives -1 whole day and a fraction
// of 0.25, hence 1899-12-29 06:00 and not 18:00 two days before the epoch.
QDateTime fromJetDate(double value)
{
    // Whole days toward zero; the fraction is the time of day on either side of 1899-12-30.
    const double days = std::trunc(value);
    // Rounding is needed because 23:59:59.999 has no exact binary fraction; truncating could lose
    // a millisecond. fabs makes the time count forward for negative values too.
    const qint64 msecs = qRound64(std::fabs(value - days) * 86400000.0);
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

// Jet 4 text bytes: UTF-16LE, or 0xFF 0xFE and Unicode compression.
QString jetText(const char *bytes, int size)
{
    // Both forms are brought to plain UTF-16LE here, two bytes per code unit, so the final
    // conversion needs no cases.
    QByteArray utf16;
    if (size >= 2 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xfe) {
        // Compressed text starts in one-byte mode, and each zero byte switches mode without
        // producing output. FF FE 41 00 AC 20 00 42 reads as "A", switch, "€", switch, "B".
        bool oneByte = true;
        for (int i = 2; i < size;) {
            // This test also runs on the low byte of a two-byte unit, so a character such as
            // U+0100, whose low byte is zero, cannot appear in compressed text.
            if (bytes[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                // In one-byte mode the byte is the low half of the code unit and the high half is
                // zero.
                utf16 += bytes[i++];
                utf16 += '\0';
            } else {
                utf16 += QByteArray(bytes + i, 2);
                i += 2;
            }
        }
    } else {
        // Without the marker the bytes already are UTF-16LE.
        utf16 = QByteArray(bytes, size);
    }
    // Not fromUtf16(): it would take a leading U+FEFF for a byte order mark.
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

// Numbers and dates come straight from the page buffer at field.start, so the page holding the row
// must still be loaded. Text and memos come from the bound buffer, which libmdb has filled with
// UTF-8.
QVariant decode(MdbHandle *mdb, const MdbColumn *column, const MdbField &field, const char *text, int length)
{
    // Must precede the NULL check, or every false would come back as NULL.
    if (column->col_type == MDB_BOOL)
        return bool(!field.is_null); // the null bit is the value
    if (field.is_null)
        return {};
    switch (column->col_type) {
    case MDB_INT:
        // The narrowing casts restore the sign before widening to 64 bits: 0xFFFF becomes -1, not
        // 65535.
        return qint64(qint16(mdb_get_int16(mdb->pg_buf, field.start)));
    case MDB_LONGINT:
        return qint64(qint32(mdb_get_int32(mdb->pg_buf, field.start)));
    case MDB_DOUBLE:
        return mdb_get_double(mdb->pg_buf, field.start);
    case MDB_DATETIME:
        return fromJetDate(mdb_get_double(mdb->pg_buf, field.start));
    case MDB_TEXT:
    case MDB_MEMO:
        return QString::fromUtf8(text, length);
    default:
        // A type the tests never write becomes a visible marker, so the comparison fails and shows
        // libmdb's type number.
        return QStringLiteral("<type %1>").arg(column->col_type);
    }
}

// Throws when libmdb cannot open the file or find the table.
ReadBack readTable(const QString &path, const QString &tableName)
{
    // Declared before the table definition, so it is destroyed after it: the definition refers to
    // the handle and must be freed first.
    std::unique_ptr<MdbHandle, decltype(&mdb_close)> mdb(
        mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS), mdb_close);
    if (!mdb)
        throw std::runtime_error("libmdb cannot open the file");
    // Must match the size of the buffers bound below, since libmdb uses this limit when it writes
    // into them.
    mdb_set_bind_size(mdb.get(), BindSize);
    // The lookup by name searches the catalog in memory, so the catalog has to be read first.
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw std::runtime_error("libmdb cannot read the catalog");
    // libmdb takes the name as a non-const pointer, hence a named, writable copy instead of a
    // temporary.
    QByteArray name = tableName.toUtf8();
    std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)> table(
        mdb_read_table_by_name(mdb.get(), name.data(), MDB_TABLE), mdb_free_tabledef);
    if (!table || !mdb_read_columns(table.get()))
        throw std::runtime_error("libmdb cannot read the table");

    ReadBack result;
    result.declaredRows = table->num_rows;
    result.usageMapType = table->usage_map[0];
    const unsigned columnCount = table->num_cols;
    // libmdb keeps the addresses of these buffers and of lengths until the last fetch, so both
    // vectors get their final size now and must not be resized after binding.
    std::vector<std::vector<char>> buffers(columnCount, std::vector<char>(BindSize));
    std::vector<int> lengths(columnCount);
    for (unsigned i = 0; i < columnCount; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        result.names.append(QString::fromUtf8(column->name));
        result.types.append(column->col_type);
        result.sizes.append(column->col_size);
        // Bound column numbers start at 1, while the column array starts at 0.
        mdb_bind_column(table.get(), int(i) + 1, buffers[i].data(), &lengths[i]);
    }

    // Reused for each row; mdb_crack_row fills one entry per column, so it needs room for
    // columnCount of them.
    std::vector<MdbField> fields(columnCount);
    QSet<guint32> pages;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        // Rows sharing a page add the same number again, so the set ends up with one entry per
        // page.
        pages.insert(table->cur_phys_pg);
        // Binding gives NULL and empty text alike; the row's null mask tells them apart.
        int start = 0;
        size_t size = 0;
        // The fetch has already moved cur_row past the row it returned, hence the -1. The high
        // bits of a row's offset are flags, and the mask leaves only its position in the page.
        if (mdb_find_row(mdb.get(), int(table->cur_row) - 1, &start, &size) != 0
            || mdb_crack_row(table.get(), start & 0x1fff, size, fields.data()) < 0)
            throw std::runtime_error("libmdb cannot crack a row");
        QVariantList row;
        QVariantList storedTexts;
        for (unsigned i = 0; i < columnCount; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            // A value that reaches the end of its buffer cannot be told from one that was cut, so
            // it stops the read instead of giving a misleading mismatch.
            if (size_t(lengths[i]) >= BindSize - 1)
                throw std::runtime_error("bound value fills the whole buffer: probably truncated");
            row.append(decode(mdb.get(), column, fields[i], buffers[i].data(), lengths[i]));
            // Only Text columns are decoded again from raw bytes. A memo's field may hold just a
            // reference to other pages, so it gets a null entry, which keeps the column indexes
            // aligned.
            storedTexts.append(column->col_type == MDB_TEXT && !fields[i].is_null
                    ? QVariant(jetText(static_cast<const char *>(fields[i].value), fields[i].siz))
                    : QVariant());
        }
        result.rows.append(row);
        result.storedTexts.append(storedTexts);
    }
    result.dataPages = int(pages.size());
    return result;
}

// Lists the user tables in catalog order. An unreadable file gives one marker entry instead of an
// empty list, so it cannot pass for a database without tables.
QStringList userTables(const QString &path)
{
    std::unique_ptr<MdbHandle, decltype(&mdb_close)> mdb(
        mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS), mdb_close);
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE))
        return { QStringLiteral("<unreadable>") };
    QStringList names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // The catalog also holds Jet's own system tables, which are left out here.
        if (mdb_is_user_table(entry))
            names.append(QString::fromUtf8(entry->object_name));
    }
    return names;
}

// The value libmdb should give back for what was written.
QVariant expectedValue(ColumnType type, const QVariant &written)
{
    // Comes before the NULL check because a NULL Boolean is expected back as false, not as NULL.
    if (type == ColumnType::Boolean)
        return written.toBool(); // Jet has no NULL Boolean
    // A QVariant holding an empty QString is not null in Qt 6, so empty text goes on to the switch
    // and stays distinct from NULL.
    if (written.isNull())
        return {};
    // Numbers take the type that decode() returns: an int 42 written to a Double column is
    // expected back as 42.0.
    switch (type) {
    case ColumnType::Long:
        return written.toLongLong();
    case ColumnType::Double:
        return written.toDouble();
    default:
        return written;
    }
}

// Maps the writer's types to libmdb's constants. The switch has no default, so a compiler can warn
// when a new ColumnType is left out.
int mdbType(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean:
        return MDB_BOOL;
    case ColumnType::Long:
        return MDB_LONGINT;
    case ColumnType::Double:
        return MDB_DOUBLE;
    case ColumnType::DateTime:
        return MDB_DATETIME;
    case ColumnType::Text:
        return MDB_TEXT;
    case ColumnType::Memo:
        return MDB_MEMO;
    }
    // Matches no libmdb type, so a value outside the enumeration fails the type comparison.
    return -1;
}

// Compares everything libmdb read with what was written: columns, row count, values.
void compareTable(const ReadBack &read, const Table &written)
{
    // A failed QCOMPARE returns from this function only, and the calling test runs on. Sizes are
    // compared before the loops so that the indexes below stay within both lists.
    QCOMPARE(read.names.size(), written.columns.size());
    for (qsizetype i = 0; i < written.columns.size(); ++i) {
        const Column &column = written.columns.at(i);
        QCOMPARE(read.names.at(i), column.name);
        QCOMPARE(read.types.at(i), mdbType(column.type));
        // libmdb reports the size in bytes, two per UTF-16 unit: a column of 255 characters reads
        // as 510.
        if (column.type == ColumnType::Text)
            QCOMPARE(read.sizes.at(i), column.textLength * 2);
    }
    // The count stored in the table definition and the number of rows actually fetched are
    // separate facts, and both must match.
    QCOMPARE(read.declaredRows, unsigned(written.rows.size()));
    QCOMPARE(read.rows.size(), written.rows.size());
    // Rows are matched by position, so they must also come back in the order written.
    for (qsizetype r = 0; r < written.rows.size(); ++r) {
        for (qsizetype c = 0; c < written.columns.size(); ++c) {
            const QVariant expected = expectedValue(written.columns.at(c).type, written.rows.at(r).at(c));
            const QVariant actual = read.rows.at(r).at(c);
            // Checked by hand rather than with QCOMPARE so that the message names the row and
            // column and cuts memos of many kilobytes to 200 characters.
            if (actual != expected) {
                QFAIL(qPrintable(QStringLiteral("row %1, column %2: read %3, written %4")
                                     .arg(r)
                                     .arg(written.columns.at(c).name, actual.toString().left(200),
                                         expected.toString().left(200))));
            }
        }
    }
}

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Repeats the pattern and cuts the result to the exact number of UTF-16 units: 255 of a
// four-character pattern takes 64 repeats, 256 units, less one. The pattern must not be empty, or
// the loop never ends.
QString longText(int characters, const QString &pattern)
{
    QString text;
    while (text.size() < characters)
        text += pattern;
    text.truncate(characters);
    return text;
}

// One column list shared by several tests, mixing fixed and variable-length types. Rows written
// against it must list their values in this order. The static keeps the returned reference valid.
const QList<Column> &everyTypeColumns()
{
    static const QList<Column> columns {
        { QStringLiteral("ID"), ColumnType::Long },
        { QStringLiteral("Nome"), ColumnType::Text, 255 },
        { QStringLiteral("Nota"), ColumnType::Memo },
        { QStringLiteral("Importo"), ColumnType::Double },
        { QStringLiteral("Quando"), ColumnType::DateTime },
        { QStringLiteral("Attivo"), ColumnType::Boolean },
        { QStringLiteral("Sigla"), ColumnType::Text, 5 },
    };
    return columns;
}

} // namespace

// Each writing test builds tables in memory, writes them with jet::writeDatabase into a temporary
// directory, reads them back with readTable() and hands both sides to compareTable(). The archive
// tests also check the generated rows in memory, before or without writing them.
class TestJetWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void valueReadsBack_data();
    void valueReadsBack();
    void mixedRowsReadBack();
    void emptyTextIsNotNull();
    void manyRowsSpanDataPages();
    void bigTableUsesBitmapPages();
    void tableWithOnlyFixedColumns();
    void tableWithoutRows();
    void catalogListsUserTables();

    void rejectsWhatJetCannotHold_data();
    void rejectsWhatJetCannotHold();
    void unwritablePathThrows();

    void demoArchiveHasTheArchiveSchema();
    void demoArchiveReadsBack();
    void demoArchiveNotableRows();
    void syntheticArchiveIsRepeatableAndReadable();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Replaced by init(), which also deletes the previous directory and the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and every data row. Each run therefore starts in
// an empty directory, and fixed file names can be reused.
void TestJetWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestJetWriter::valueReadsBack_data()
{
    // The column type travels as an int and is cast back to ColumnType in valueReadsBack().
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("libmdbText"); // when libmdb cannot give the text back as written

    // Leaves the third column null, which tells the test that libmdb should return exactly what
    // was written.
    auto add = [](const char *name, ColumnType type, const QVariant &value) {
        QTest::newRow(name) << int(type) << value << QVariant();
    };
    add("text null", ColumnType::Text, QVariant());
    add("text empty", ColumnType::Text, QString());
    add("text plain", ColumnType::Text, QStringLiteral("Rossi & Figli S.n.c."));
    add("text accents", ColumnType::Text, QStringLiteral("Caffè Sùbito, L'Officina di Nardò, ÀÉÌÒÙ àéìòù"));
    add("text euro", ColumnType::Text, QStringLiteral("Prezzo: 12,50 €"));
    add("text only euro", ColumnType::Text, QStringLiteral("€€€"));
    add("text greek and cyrillic", ColumnType::Text, QStringLiteral("Ωμέγα Москва"));
    // The first letter is U+0100. Its low byte is zero, which compressed text would read as a mode
    // switch.
    add("text not compressible", ColumnType::Text, QStringLiteral("Ā letter with a zero low byte"));
    // libmdb's iconv drops a leading byte order mark; the bytes keep it.
    QTest::newRow("text starting with BOM")
        << int(ColumnType::Text) << QVariant(QStringLiteral("\ufeffcon BOM"))
        << QVariant(QStringLiteral("con BOM"));
    // libmdb converts from UCS-2: characters beyond U+FFFF come out as "??"; the bytes keep them.
    QTest::newRow("text emoji") << int(ColumnType::Text)
                                << QVariant(QStringLiteral("Auguri 🎉 e buon lavoro 🚗"))
                                << QVariant(QStringLiteral("Auguri ?? e buon lavoro ??"));
    // The longest Text value allowed: 255 characters, 510 bytes as UTF-16.
    add("text full 255", ColumnType::Text, longText(255, QStringLiteral("àbc€")));
    add("text CR LF", ColumnType::Text, QStringLiteral("riga 1\r\nriga 2"));
    add("memo null", ColumnType::Memo, QVariant());
    add("memo empty", ColumnType::Memo, QString());
    add("memo short inline", ColumnType::Memo, QStringLiteral("Breve"));
    add("memo CR LF", ColumnType::Memo, QStringLiteral("Prima riga\r\nSeconda riga\r\n\r\nQuarta, con €"));
    add("memo one LVAL page", ColumnType::Memo, longText(3000, QStringLiteral("Nota più lunga.\r\n")));
    add("memo 1025 chars, not compressed", ColumnType::Memo, longText(1025, QStringLiteral("abc")));
    // 40960 characters cannot fit in one 4096-byte page even at one byte each, so the value has to
    // span several.
    add("memo 40 KB, LVAL chain", ColumnType::Memo,
        longText(40 * 1024, QStringLiteral("Intervento n. 12 € à\r\n")));
    add("memo 100 KB non-Latin", ColumnType::Memo, longText(50 * 1024, QStringLiteral("Ωμέγα Москва ")));
    add("long zero", ColumnType::Long, 0);
    add("long negative", ColumnType::Long, -1);
    // Both ends of the 32-bit range must be accepted; rejectsWhatJetCannotHold_data() tries the
    // values one step beyond.
    add("long min", ColumnType::Long, qint64(std::numeric_limits<qint32>::min()));
    add("long max", ColumnType::Long, qint64(std::numeric_limits<qint32>::max()));
    add("long null", ColumnType::Long, QVariant());
    add("double 0.1", ColumnType::Double, 0.1);
    add("double -1e300", ColumnType::Double, -1e300);
    add("double max", ColumnType::Double, std::numeric_limits<double>::max());
    add("double denormal", ColumnType::Double, std::numeric_limits<double>::denorm_min());
    add("double from int", ColumnType::Double, 42);
    add("double null", ColumnType::Double, QVariant());
    // Day number 0.0, a real date that must not be confused with NULL.
    add("date 1899-12-30", ColumnType::DateTime, at(1899, 12, 30));
    add("date 1899-12-30 12:00", ColumnType::DateTime, at(1899, 12, 30, 12));
    // Stored as -1.25: before the epoch the day counts down while the time of day still counts up.
    add("date 1899-12-29 06:00", ColumnType::DateTime, at(1899, 12, 29, 6));
    add("date 1850-03-04 18:45:30", ColumnType::DateTime, at(1850, 3, 4, 18, 45, 30));
    add("date 1900-06-01", ColumnType::DateTime, at(1900, 6, 1));
    add("date 1901-01-01 10:30", ColumnType::DateTime, at(1901, 1, 1, 10, 30));
    add("date 2026-12-16", ColumnType::DateTime, at(2026, 12, 16));
    // The last millisecond of a day, where a small rounding error would show as a different time
    // or date.
    add("date 2026-12-16 23:59:59.999", ColumnType::DateTime,
        QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59, 999)));
    add("date null", ColumnType::DateTime, QVariant());
    add("boolean true", ColumnType::Boolean, true);
    add("boolean false", ColumnType::Boolean, false);
    add("boolean null is false", ColumnType::Boolean, QVariant());
}

void TestJetWriter::valueReadsBack()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QVariant, libmdbText);
    // The value between two other columns, so offsets and null bits of its neighbours matter too.
    const Table table { QStringLiteral("prova"),
        { { QStringLiteral("Prima"), ColumnType::Text, 10 },
            { QStringLiteral("valore"), ColumnType(type), 255 },
            { QStringLiteral("Dopo"), ColumnType::Long } },
        { { QStringLiteral("a"), value, 7 } } };
    jet::writeDatabase(path(QStringLiteral("valore.mdb")), { table });

    const ReadBack read = readTable(path(QStringLiteral("valore.mdb")), QStringLiteral("prova"));
    // Compares the bytes in the file, independently of libmdb's text conversion, so the emoji and
    // byte order mark rows are checked exactly too.
    if (ColumnType(type) == ColumnType::Text)
        QCOMPARE(read.storedTexts.at(0).at(1), value);
    // compareTable() would fail on text that libmdb is known to alter, so these rows check the
    // altered form and stop there.
    if (!libmdbText.isNull()) {
        QCOMPARE(read.rows.at(0).at(1), libmdbText);
        return;
    }
    compareTable(read, table);
}

void TestJetWriter::mixedRowsReadBack()
{
    const QVariant null;
    Table table { QStringLiteral("Misto"), everyTypeColumns(), {} };
    // Puts extremes side by side: a row with every nullable value NULL, a row of empty texts, and
    // a 40 KB memo between short rows. The lowest Long is written as a subtraction because
    // 2147483648 does not fit an int literal. The last row's NULL Boolean is expected back as
    // false.
    table.rows = {
        { 1, QStringLiteral("Caffè Sùbito"), QStringLiteral("Nota\r\nsu due righe"), 0.1, at(2026, 12, 16),
            true, QStringLiteral("LE") },
        { 2, null, null, null, null, false, null },
        { -2147483647 - 1, QString(), QString(), -1e300, at(1899, 12, 30), true, QString() },
        { 2147483647, QStringLiteral("€ & '"), longText(40 * 1024, QStringLiteral("xyz ")), 1.5,
            at(1901, 1, 1, 10, 30), false, QStringLiteral("12345") },
        { 5, QStringLiteral("L'Officina di Nardò"), longText(2000, QStringLiteral("ab")), null,
            at(1900, 6, 1), null, null },
    };
    jet::writeDatabase(path(QStringLiteral("misto.mdb")), { table });
    compareTable(readTable(path(QStringLiteral("misto.mdb")), QStringLiteral("Misto")), table);
}

// Writes a row of empty texts and a row of NULLs and checks them directly, so the distinction does
// not rest on how compareTable() treats null values.
void TestJetWriter::emptyTextIsNotNull()
{
    const Table table { QStringLiteral("t"),
        { { QStringLiteral("a"), ColumnType::Text }, { QStringLiteral("b"), ColumnType::Memo } },
        { { QString(), QString() }, { QVariant(), QVariant() } } };
    jet::writeDatabase(path(QStringLiteral("vuoto.mdb")), { table });
    const ReadBack read = readTable(path(QStringLiteral("vuoto.mdb")), QStringLiteral("t"));
    QCOMPARE(read.rows.size(), 2);
    QCOMPARE(read.rows.at(0).at(0), QVariant(QString()));
    QCOMPARE(read.rows.at(0).at(1), QVariant(QString()));
    QVERIFY(read.rows.at(1).at(0).isNull());
    QVERIFY(read.rows.at(1).at(1).isNull());
}

void TestJetWriter::manyRowsSpanDataPages()
{
    Table table { QStringLiteral("molte"), everyTypeColumns(), {} };
    // Every 100th row has a 5000-character memo, longer than a page, among short ones. The step of
    // 3607 seconds changes hour, minute and second from row to row, and the steps of 3 and 5 vary
    // the Booleans and NULLs.
    for (int i = 0; i < 2000; ++i) {
        table.rows.append({ i, QStringLiteral("Cliente numero %1 – àèìòù").arg(i),
            i % 100 == 0 ? QVariant(longText(5000, QStringLiteral("lunga %1 ").arg(i)))
                         : QVariant(QStringLiteral("nota %1").arg(i)),
            i / 7.0, at(2000, 1, 1).addSecs(qint64(i) * 3607), i % 3 == 0,
            i % 5 == 0 ? QVariant() : QVariant(QString::number(i % 1000)) });
    }
    jet::writeDatabase(path(QStringLiteral("molte.mdb")), { table });
    const ReadBack read = readTable(path(QStringLiteral("molte.mdb")), QStringLiteral("molte"));
    // Makes sure the data really spread over many pages; otherwise the test would pass without
    // covering the move from one page to the next.
    QVERIFY2(read.dataPages > 10, qPrintable(QString::number(read.dataPages)));
    QCOMPARE(read.usageMapType, 0); // an inline map covers them
    compareTable(read, table);
}

void TestJetWriter::bigTableUsesBitmapPages()
{
    // Two rows a page: more data pages than an inline usage map can hold.
    Table table { QStringLiteral("grande"),
        { { QStringLiteral("n"), ColumnType::Long }, { QStringLiteral("a"), ColumnType::Text, 255 },
            { QStringLiteral("b"), ColumnType::Text, 255 }, { QStringLiteral("c"), ColumnType::Text, 255 } },
        {} };
    // None of these characters fits in one byte, so compression cannot shrink the value: 255
    // characters stay 510 bytes.
    const QString wide = longText(255, QStringLiteral("Ωμ€"));
    // A row takes over 1400 bytes, so two fit in a 4096-byte page and a third does not. 1300 rows
    // thus need about 650 pages, above the 512 checked below. The leading number makes each row
    // distinct.
    for (int i = 0; i < 1300; ++i)
        table.rows.append({ i, wide, wide, QString::number(i) + wide.left(200) });
    jet::writeDatabase(path(QStringLiteral("grande.mdb")), { table });
    const ReadBack read = readTable(path(QStringLiteral("grande.mdb")), QStringLiteral("grande"));
    QCOMPARE(read.usageMapType, 1);
    QVERIFY(read.dataPages > 512);
    compareTable(read, table);
}

// With no Text or Memo column, the rows have no variable-length part. The second row leaves
// everything NULL except the Boolean.
void TestJetWriter::tableWithOnlyFixedColumns()
{
    const Table table { QStringLiteral("numeri"),
        { { QStringLiteral("n"), ColumnType::Long }, { QStringLiteral("x"), ColumnType::Double },
            { QStringLiteral("quando"), ColumnType::DateTime },
            { QStringLiteral("ok"), ColumnType::Boolean } },
        { { 1, 0.5, at(2026, 1, 2, 3, 4), true }, { QVariant(), QVariant(), QVariant(), false } } };
    jet::writeDatabase(path(QStringLiteral("fissi.mdb")), { table });
    compareTable(readTable(path(QStringLiteral("fissi.mdb")), QStringLiteral("numeri")), table);
}

// No rows means the value loops do nothing, but the column names, types, sizes and a declared
// count of 0 are still compared.
void TestJetWriter::tableWithoutRows()
{
    const Table table { QStringLiteral("vuota"), everyTypeColumns(), {} };
    jet::writeDatabase(path(QStringLiteral("vuota.mdb")), { table });
    compareTable(readTable(path(QStringLiteral("vuota.mdb")), QStringLiteral("vuota")), table);
}

void TestJetWriter::catalogListsUserTables()
{
    const QList<Table> tables {
        { QStringLiteral("clienti"), { { QStringLiteral("ID"), ColumnType::Long } }, { { 1 } } },
        { QStringLiteral("auto"), { { QStringLiteral("ID"), ColumnType::Long } }, { { 2 }, { 3 } } },
        { QStringLiteral("Tabella con spazi"), { { QStringLiteral("Città"), ColumnType::Text } },
            { { QStringLiteral("x") } } },
    };
    jet::writeDatabase(path(QStringLiteral("catalogo.mdb")), tables);
    // The expected list is in the order of writing, so this checks the catalog's order as well as
    // its names.
    QCOMPARE(userTables(path(QStringLiteral("catalogo.mdb"))),
        QStringList(
            { QStringLiteral("clienti"), QStringLiteral("auto"), QStringLiteral("Tabella con spazi") }));
    // Each table is read back from the same file, which shows that rows and columns of one do not
    // end up in another.
    for (const Table &table : tables)
        compareTable(readTable(path(QStringLiteral("catalogo.mdb")), table.name), table);
}

// Each data row holds a single fault, so that the exception can be put down to it.
void TestJetWriter::rejectsWhatJetCannotHold_data()
{
    QTest::addColumn<QList<Table>>("tables");
    const Column id { QStringLiteral("ID"), ColumnType::Long };
    const Column text { QStringLiteral("t"), ColumnType::Text, 3 };
    auto table = [](const QString &name, const QList<Column> &columns, const QList<QVariantList> &rows) {
        return Table { name, columns, rows };
    };

    QTest::newRow("text longer than its column")
        << QList<Table> { table("a", { text }, { { QStringLiteral("abcd") } }) };
    // 2147483648, one above the largest 32-bit value.
    QTest::newRow("long above 32 bits") << QList<Table> { table("a", { id }, { { qint64(1) << 31 } }) };
    // -2147483649, one below the smallest 32-bit value.
    QTest::newRow("long below 32 bits")
        << QList<Table> { table("a", { id }, { { -(qint64(1) << 31) - 1 } }) };
    // All bits set: read as a signed 64-bit number this is -1, which would fit, so a range check
    // after a signed conversion would let it through.
    QTest::newRow("unsigned above 32 bits") << QList<Table> { table("a", { id }, { { ~quint64(0) } }) };
    // The text looks like a number but must still be refused: values are not converted between
    // text and numbers.
    QTest::newRow("text in a long column")
        << QList<Table> { table("a", { id }, { { QStringLiteral("12") } }) };
    QTest::newRow("number in a text column") << QList<Table> { table("a", { text }, { { 12 } }) };
    // The QVariant holds an invalid QDateTime and so is not null itself; it must be refused, not
    // stored as NULL.
    QTest::newRow("invalid date") << QList<Table> { table(
        "a", { { QStringLiteral("d"), ColumnType::DateTime } }, { { QDateTime() } }) };
    QTest::newRow("too few values") << QList<Table> { table("a", { id, text }, { { 1 } }) };
    // The names differ only in case, and Jet treats them as the same name.
    QTest::newRow("same table twice") << QList<Table> { table("a", { id }, {}), table("A", { id }, {}) };
    QTest::newRow("table named like the catalog") << QList<Table> { table("MSysObjects", { id }, {}) };
    QTest::newRow("same column twice")
        << QList<Table> { table("a", { id, { QStringLiteral("id"), ColumnType::Long } }, {}) };
    QTest::newRow("empty table name") << QList<Table> { table("", { id }, {}) };
    QTest::newRow("no columns") << QList<Table> { table("a", {}, {}) };
    QTest::newRow("text length 256") << QList<Table> { table(
        "a", { { QStringLiteral("t"), ColumnType::Text, 256 } }, {}) };
    // Each value is within its column's limit, but nine times 510 bytes is 4590, more than a
    // 4096-byte page holds.
    QTest::newRow("row larger than a page") << QList<Table> { table("a",
        { { QStringLiteral("a"), ColumnType::Text, 255 }, { QStringLiteral("b"), ColumnType::Text, 255 },
            { QStringLiteral("c"), ColumnType::Text, 255 }, { QStringLiteral("d"), ColumnType::Text, 255 },
            { QStringLiteral("e"), ColumnType::Text, 255 }, { QStringLiteral("f"), ColumnType::Text, 255 },
            { QStringLiteral("g"), ColumnType::Text, 255 }, { QStringLiteral("h"), ColumnType::Text, 255 },
            { QStringLiteral("i"), ColumnType::Text, 255 } },
        { QVariantList(9, longText(255, QStringLiteral("€"))) }) };
}

void TestJetWriter::rejectsWhatJetCannotHold()
{
    QFETCH(QList<Table>, tables);
    const QString file = path(QStringLiteral("rifiutato.mdb"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, jet::writeDatabase(file, tables));
    // A refused database must leave no file behind. The directory is new for each data row, so a
    // file found here could only come from this call.
    QVERIFY(!QFile::exists(file));
}

// The parent folders do not exist, and the writer must report that with an exception rather than
// create them or return silently.
void TestJetWriter::unwritablePathThrows()
{
    const Table table { QStringLiteral("a"), { { QStringLiteral("ID"), ColumnType::Long } }, { { 1 } } };
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, jet::writeDatabase(path(QStringLiteral("manca/cartella/a.mdb")), { table }));
}

void TestJetWriter::demoArchiveHasTheArchiveSchema()
{
    const QList<Table> demo = jet::demoArchive();
    QCOMPARE(demo.size(), 2);
    QCOMPARE(demo.at(0).name, QStringLiteral("clienti"));
    QCOMPARE(demo.at(1).name, QStringLiteral("auto"));

    QStringList clienti;
    for (const Column &column : jet::clientiColumns())
        clienti.append(column.name);
    // The order matters as well as the names: demoArchiveNotableRows() reads values by position,
    // so inserting a column here shifts its indexes.
    QCOMPARE(clienti,
        QStringList({ "ID", "RagioneSociale", "Indirizzo", "Citta", "Provincia", "Cap", "PartitaIva",
            "CodiceFiscale", "Tele1", "Tele2", "Cellu", "NoteCliente", "email", "codcli", "progressivo",
            "Fornitore", "DataInserimento", "Fido", "Attivo" }));
    QStringList automezzi;
    for (const Column &column : jet::autoColumns())
        automezzi.append(column.name);
    QCOMPARE(automezzi,
        QStringList({ "clienteID", "modelloauto", "Dati", "Codice", "Note", "autoid", "targa",
            "dataprossimamanutenzione" }));
}

// Writes both demo tables to one file and compares every value, after checking that the catalog
// lists just these two.
void TestJetWriter::demoArchiveReadsBack()
{
    const QList<Table> demo = jet::demoArchive();
    jet::writeDatabase(path(QStringLiteral("off.mdb")), demo);
    QCOMPARE(userTables(path(QStringLiteral("off.mdb"))), QStringList({ "clienti", "auto" }));
    for (const Table &table : demo)
        compareTable(readTable(path(QStringLiteral("off.mdb")), table.name), table);
}

void TestJetWriter::demoArchiveNotableRows()
{
    const QList<Table> demo = jet::demoArchive();
    const QList<QVariantList> &clienti = demo.at(0).rows;
    const QList<QVariantList> &automezzi = demo.at(1).rows;
    QVERIFY(clienti.size() >= 40);

    // Sorted by client ID, so lastKey() below is the highest one.
    QMap<int, QVariantList> byId;
    for (const QVariantList &row : clienti) {
        QVERIFY2(!byId.contains(row.at(0).toInt()), "client IDs are unique");
        byId.insert(row.at(0).toInt(), row);
    }
    // Equipment numbers by client, in row order; the lists expected below therefore check the
    // order too.
    QMap<int, QList<int>> equipment;
    for (const QVariantList &row : automezzi) {
        QVERIFY2(byId.contains(row.at(0).toInt()), "equipment belongs to an existing client");
        equipment[row.at(0).toInt()].append(row.at(5).toInt());
    }

    // Comparing with QString() also catches empty text, since Qt treats null and empty strings as
    // equal.
    for (const QVariant &value : byId.value(1))
        QVERIFY2(!value.isNull() && value.toString() != QString(), "client 1 has every field");
    QCOMPARE(equipment.value(1), QList<int>({ 1, 2, 3 }));
    QCOMPARE(equipment.value(2), QList<int>({ 1 }));
    // Number 2 is absent, and client 9 has only number 3: demo equipment numbers may have gaps and
    // need not start at 1.
    QCOMPARE(equipment.value(3), QList<int>({ 1, 3, 4 }));
    QCOMPARE(equipment.value(9), QList<int>({ 3 }));
    QVERIFY(!equipment.contains(5));
    QCOMPARE(byId.value(2).at(1).toString(), QStringLiteral("Caffè Sùbito S.r.l."));
    QCOMPARE(byId.value(3).at(1).toString(), QStringLiteral("L'Officina di Nardò"));
    QVERIFY(byId.value(1).at(1).toString().contains(u'&'));
    QVERIFY(byId.value(5).at(1).toString().at(0).isLower());
    QVERIFY(byId.value(1).at(11).toString().contains(QStringLiteral("\r\n")));
    QVERIFY(byId.value(44).at(11).toString().toUtf8().size() > 16 * 1024);
    // Position 9 is Tele2: here it must hold empty text, not NULL.
    QCOMPARE(byId.value(17).at(9), QVariant(QString()));
    // IDs are unique, so if they ran from 1 without gaps the highest would equal the count. With
    // 1, 2 and 4 the highest is 4 for three clients.
    QVERIFY(byId.lastKey() > byId.size()); // identifiers have gaps

    QSet<QString> fornitore;
    for (const QVariantList &row : clienti) {
        fornitore.insert(row.at(15).toString());
        const QString partitaIva = row.at(6).toString();
        // toLongLong() gives 0 for text that is not a number, so the second condition rejects
        // letters as well as zeros.
        QVERIFY(row.at(6).isNull() || (partitaIva.size() == 11 && partitaIva.toLongLong() > 0));
        QCOMPARE(row.at(7).toString().size(), 16);
        QCOMPARE(row.at(4).toString().size(), 2);
        // The .example domain is reserved, so the demo addresses cannot belong to a real mailbox.
        QVERIFY(row.at(12).isNull() || row.at(12).toString().endsWith(QStringLiteral(".example")));
    }
    // Comparing whole sets requires both values to occur and allows no third; a NULL would add an
    // empty string and fail.
    QCOMPARE(fornitore, QSet<QString>({ QStringLiteral("SI"), QStringLiteral("NO") }));

    int nullDates = 0, dates1900 = 0, withTime = 0, withoutTime = 0;
    QSet<int> nullColumns;
    for (const QVariantList &row : automezzi) {
        // Gathers which of these columns are NULL in at least one row; the check after the loop
        // requires all three.
        for (int column : { 1, 2, 6 })
            if (row.at(column).isNull())
                nullColumns.insert(column);
        const QDateTime date = row.at(7).toDateTime();
        // NULL must be tested first: an invalid date has year 0 and would be counted among the
        // dates up to 1900. Years from 1901 to 2025 are not counted at all.
        if (row.at(7).isNull())
            ++nullDates;
        else if (date.date().year() <= 1900)
            ++dates1900;
        else if (date.date().year() >= 2026)
            (date.time() == QTime(0, 0) ? withoutTime : withTime)++;
    }
    QCOMPARE(nullColumns, QSet<int>({ 1, 2, 6 }));
    QVERIFY(nullDates > 0 && dates1900 > 0 && withTime > 0 && withoutTime > 0);
}

// The two arguments are the numbers of clients and of equipment rows. Calling twice with the same
// numbers must give identical rows, so data made this way can be reproduced.
void TestJetWriter::syntheticArchiveIsRepeatableAndReadable()
{
    const QList<Table> first = jet::syntheticArchive(300, 450);
    QCOMPARE(first.at(0).rows.size(), 300);
    QCOMPARE(first.at(1).rows.size(), 450);
    const QList<Table> second = jet::syntheticArchive(300, 450);
    QCOMPARE(second.at(0).rows, first.at(0).rows);
    QCOMPARE(second.at(1).rows, first.at(1).rows);

    QSet<QChar> initials;
    for (const QVariantList &row : first.at(0).rows)
        initials.insert(row.at(1).toString().at(0));
    QVERIFY2(initials.size() >= 15, "names start with many different letters");

    // Each client's equipment is numbered 1, 2, 3, ...
    QMap<int, int> count;
    // A missing client starts at 0 in the map, so the first row seen for it must be number 1 and
    // each later one exactly one higher. Unlike in the demo archive, gaps are not allowed.
    for (const QVariantList &row : first.at(1).rows)
        QCOMPARE(row.at(5).toInt(), ++count[row.at(0).toInt()]);

    jet::writeDatabase(path(QStringLiteral("sintetico.mdb")), first);
    for (const Table &table : first)
        compareTable(readTable(path(QStringLiteral("sintetico.mdb")), table.name), table);
}

// The tests need no windows, so this main creates a QCoreApplication and runs without a display.
// The .moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestJetWriter)
#include "tst_jetwriter.moc"
