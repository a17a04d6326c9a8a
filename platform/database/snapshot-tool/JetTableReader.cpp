/*
 * Copies one table at a time from an Access file into the snapshot writer. The constructor opens
 * the file and loads its catalogue, which copyTable() searches by name. copyTable() then declares
 * the columns to the writer and walks the data pages, cracking each live row into fields that a
 * RowCopier decodes from the current page buffer and binds to the writer's pending INSERT. Damage
 * found on the way throws ToolError and ends the copy, so rows already inserted are of no use
 * without the writer's finish().
 */
#include "platform/database/snapshot-tool/JetTableReader.h"

#include "platform/database/snapshot-tool/AccessDate.h"
#include "platform/database/snapshot-tool/SnapshotWriter.h"
#include "platform/database/snapshot-tool/ToolError.h"

// glib first: mdbtools.h includes it inside extern "C".
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <mdbtools.h>
#include <memory>
#include <vector>

namespace {

// A row's start value carries flags above its low 13 bits, which hold the offset in the page.
constexpr int deletedRowFlag = 0x4000;
constexpr int rowOffsetMask = 0x1fff;
constexpr size_t memoOverhead = MDB_MEMO_OVERHEAD;
// No memo of a sound file comes near this; a bigger length is damage.
constexpr size_t longestMemo = 256u * 1024 * 1024;

struct GlibFree
{
    void operator()(char *text) const { g_free(text); }
};
using GlibText = std::unique_ptr<char, GlibFree>;

// The names returned must be among those createTable() accepts, and must suit what copyField()
// binds for the same type. Column types not listed, OLE included, become BLOB, as copyField()
// binds their bytes.
const char *declaredType(int columnType)
{
    switch (columnType) {
    case MDB_BOOL:
        return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return "INTEGER";
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return "DOUBLE";
    case MDB_DATETIME:
        return "DATETIME";
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return "TEXT";
    case MDB_NUMERIC:
        return "DECIMAL";
    default:
        return "BLOB";
    }
}

bool sameName(const char *a, const std::string &b)
{
    // Access names ignore letter case; UTF-8 names are compared as glib folds them.
    GlibText foldedA(g_utf8_casefold(a, -1));
    GlibText foldedB(g_utf8_casefold(b.c_str(), -1));
    return std::strcmp(foldedA.get(), foldedB.get()) == 0;
}

std::string damaged(const std::string &path, const std::string &what)
{
    return "L'archivio '" + path + "' è danneggiato: " + what + ".";
}

// A Single as the shortest decimal that reads back as the same Single, so
// 0.15 stays 0.15 rather than 0.1500000059604645.
double singleAsDouble(float value)
{
    char text[32];
    // to_chars() writes no terminating zero, and strtod() needs one.
    const auto result = std::to_chars(text, text + sizeof text, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

// Decodes the fields of one table's rows. It borrows the handle, table, writer and path, which
// must outlive it, and field offsets refer to the page now in the handle's buffer, so a row has to
// be copied before the next page is read.
class RowCopier
{
public:
    RowCopier(MdbHandle *mdb, MdbTableDef *table, SnapshotWriter &writer, const std::string &path)
        : m_mdb(mdb)
        , m_table(table)
        , m_writer(writer)
        , m_path(path)
    {
    }

    void copyField(int index, const MdbField &field)
    {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(m_table->columns, guint(index)));
        const int type = column->col_type;
        if (type == MDB_BOOL) {
            // Jet keeps a Yes/No value in the null mask itself.
            m_writer.bindInteger(index, field.is_null ? 0 : 1);
            return;
        }
        // Yes/No columns have already returned, otherwise each No would be stored as NULL.
        if (field.is_null) {
            m_writer.bindNull(index);
            return;
        }
        unsigned char *page = m_mdb->pg_buf;
        // Position and size come from the file, so they are checked before the page is read. A
        // field that ends exactly at the page end passes.
        const int start = field.start;
        if (start < 0 || field.siz < 0 || start + field.siz > int(m_mdb->fmt->pg_size))
            throw ToolError(
                damaged(m_path, std::string("valore fuori pagina nella colonna '") + column->name + "'"));
        switch (type) {
        case MDB_BYTE:
            m_writer.bindInteger(index, mdb_get_byte(page, start));
            break;
        case MDB_INT:
            // The cast restores the sign from the low 16 bits: 0xFFFF becomes -1, not 65535.
            m_writer.bindInteger(index, int16_t(mdb_get_int16(page, start)));
            break;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            m_writer.bindInteger(index, int32_t(mdb_get_int32(page, start)));
            break;
        case MDB_FLOAT:
            m_writer.bindDouble(index, singleAsDouble(mdb_get_single(page, start)));
            break;
        case MDB_DOUBLE:
            m_writer.bindDouble(index, mdb_get_double(page, start));
            break;
        case MDB_MONEY: {
            int64_t units = 0;
            // Currency is a little-endian 64-bit count of ten-thousandths, so 123456 gives
            // 12.3456. It is copied out because the offset need not be aligned for an int64_t.
            std::memcpy(&units, page + start, sizeof units);
            m_writer.bindDouble(index, double(GINT64_FROM_LE(units)) / 10000.0);
            break;
        }
        case MDB_DATETIME: {
            const std::string iso = accessDateToIso(mdb_get_double(page, start));
            // Empty text means a value that is not finite or lies outside the supported years; the
            // copy stops rather than store a blank date.
            if (iso.empty())
                throw ToolError(
                    damaged(m_path, std::string("data non valida nella colonna '") + column->name + "'"));
            m_writer.bindText(index, iso.data(), int(iso.size()));
            break;
        }
        case MDB_TEXT:
            copyText(index, page + start, size_t(field.siz));
            break;
        case MDB_MEMO:
            copyMemo(index, *column, start, field.siz);
            break;
        case MDB_REPID: {
            GlibText text(mdb_uuid_to_string(page, start));
            // A size of -1 lets SQLite measure the text up to its terminating zero.
            m_writer.bindText(index, text.get(), -1);
            break;
        }
        case MDB_NUMERIC: {
            // The digits travel as text to avoid a detour through double here; the column's
            // DECIMAL type has numeric affinity, so SQLite turns them into a number on storage
            // when that loses nothing.
            GlibText text(mdb_numeric_to_string(m_mdb, start, column->col_scale, column->col_prec));
            m_writer.bindText(index, text.get(), -1);
            break;
        }
        case MDB_OLE:
            copyOle(index, *column, start, field.siz);
            break;
        default:
            m_writer.bindBlob(index, page + start, field.siz);
            break;
        }
    }

private:
    void copyText(int index, unsigned char *bytes, size_t size)
    {
        // UTF-8 takes at most three bytes for each byte stored (Jet 3 code page or Jet 4 UCS-2).
        const size_t room = 3 * size + 16;
        // The buffer grows but does not shrink, so later texts reuse it; the writer copies the
        // bytes before the next call overwrites them.
        if (m_text.size() < room)
            m_text.resize(room);
        const int length
            = mdb_unicode2ascii(m_mdb, reinterpret_cast<const char *>(bytes), size, m_text.data(), room);
        m_writer.bindText(index, m_text.data(), length);
    }

    void copyMemo(int index, MdbColumn &column, int start, int size)
    {
        // A value too short to hold the memo header has no text to follow, and becomes empty text
        // rather than NULL.
        if (size_t(size) < memoOverhead) {
            m_writer.bindText(index, "", 0);
            return;
        }
        const auto header = guint32(mdb_get_int32(m_mdb->pg_buf, start));
        // With the top bit set the text sits right after the header in the row, so a 40-byte field
        // with a 12-byte header holds 28 bytes. Otherwise the low 30 bits give the length of text
        // stored elsewhere.
        const size_t stored
            = (header & 0x80000000u) ? size_t(size) - memoOverhead : size_t(header & 0x3fffffffu);
        if (stored > longestMemo)
            throw ToolError(damaged(
                m_path, std::string("lunghezza impossibile di un memo nella colonna '") + column.name + "'"));
        // libmdb cuts memos at the bind size: make room for the whole text.
        const size_t room = 3 * stored + 64;
        // The bind size belongs to the handle and must be set before the conversion. For 28 stored
        // bytes it is 3 * 28 + 64 = 148.
        mdb_set_bind_size(m_mdb, room);
        GlibText text(mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, MDB_MEMO, size));
        const size_t length = text ? std::strlen(text.get()) : 0;
        // Text that fills the whole room is taken as cut short, since the room exceeds what the
        // stored length can need.
        if (length + 1 >= room)
            throw ToolError(
                damaged(m_path, std::string("memo troncato nella colonna '") + column.name + "'"));
        m_writer.bindText(index, text ? text.get() : "", int(length));
    }

    void copyOle(int index, MdbColumn &column, int start, int size)
    {
        if (size_t(size) < memoOverhead) {
            m_writer.bindBlob(index, "", 0);
            return;
        }
        // mdb_ole_read_full() starts from the bound 12-byte header and reads
        // one page at a time through the bound buffer.
        std::vector<char> buffer(size_t(m_mdb->fmt->pg_size) + memoOverhead);
        std::memcpy(buffer.data(), m_mdb->pg_buf + start, memoOverhead);
        // The column borrows the local buffer for the length of the read; the pointer is cleared
        // afterwards because the buffer dies with this call.
        column.bind_ptr = buffer.data();
        column.cur_value_start = start;
        column.cur_value_len = size;
        size_t length = 0;
        void *data = mdb_ole_read_full(m_mdb, &column, &length);
        column.bind_ptr = nullptr;
        m_writer.bindBlob(index, data, int(length));
        // bindBlob() has copied the bytes, so libmdb's malloc'd block can go at once.
        free(data);
    }

    MdbHandle *m_mdb;
    MdbTableDef *m_table;
    SnapshotWriter &m_writer;
    const std::string &m_path;
    std::vector<char> m_text;
};

} // namespace

struct JetTableReader::File
{
    ~File()
    {
        // The handle is still null when mdb_open() fails and the constructor throws, as the File
        // is created before the opening.
        if (mdb)
            mdb_close(mdb);
    }
    MdbHandle *mdb = nullptr;
};

JetTableReader::JetTableReader(const std::string &path)
    : m_file(std::make_unique<File>())
    , m_path(path)
{
    m_file->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!m_file->mdb)
        throw ToolError("Impossibile aprire l'archivio '" + path + "': formato Access non leggibile.");
    if (!mdb_read_catalog(m_file->mdb, MDB_TABLE))
        throw ToolError("L'archivio '" + path
            + "' non è leggibile (danneggiato o cifrato): impossibile leggere l'elenco delle tabelle.");
}

// Defined here because unique_ptr can delete a File only where the type is complete.
JetTableReader::~JetTableReader() = default;

bool JetTableReader::copyTable(const std::string &name, SnapshotWriter &writer)
{
    MdbHandle *mdb = m_file->mdb;
    MdbCatalogEntry *entry = nullptr;
    // A missing or empty catalogue ends the same way as an unknown name: false, with nothing
    // written. The first match wins.
    for (guint i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto *candidate = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (candidate->object_type == MDB_TABLE && sameName(candidate->object_name, name)) {
            entry = candidate;
            break;
        }
    }
    if (!entry)
        return false;

    MdbTableDef *table = mdb_read_table(entry);
    if (!table)
        throw ToolError(damaged(m_path, "impossibile leggere la definizione della tabella '" + name + "'"));
    // Frees the definition on every way out, exceptions included.
    std::unique_ptr<MdbTableDef, void (*)(MdbTableDef *)> owner(table, mdb_free_tabledef);
    if (!mdb_read_columns(table) || table->num_cols == 0)
        throw ToolError(damaged(m_path, "impossibile leggere le colonne della tabella '" + name + "'"));

    std::vector<SnapshotWriter::Column> columns;
    for (guint i = 0; i < table->num_cols; ++i) {
        const auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        columns.push_back({ column->name, declaredType(column->col_type) });
    }
    // This also prepares the INSERT that the bind calls below fill, so it must come before the
    // first row.
    writer.createTable(name, columns);

    // libmdb's own row loop (mdb_fetch_row) without its text conversion, so
    // each field's null bit stays in reach.
    RowCopier copier(mdb, table, writer, m_path);
    std::vector<MdbField> fields(table->num_cols);
    unsigned long rowsRead = 0;
    mdb_rewind_table(table);
    while (mdb_read_next_dpg(table)) {
        const int rows = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
        for (int row = 0; row < rows; ++row) {
            int start = 0;
            size_t size = 0;
            // The deleted flag has to be tested before the mask below strips it: 0x4123 is
            // skipped, while 0x0123 is read at offset 0x123.
            if (mdb_find_row(mdb, row, &start, &size) != 0 || size == 0 || (start & deletedRowFlag))
                continue;
            start &= rowOffsetMask;
            // A row that cannot be cracked is left out of the count, so it shows up as a mismatch
            // in the check after the loop.
            if (mdb_crack_row(table, start, size, fields.data()) < 0)
                continue;
            // Checked while reading, so a damaged page chain stops at the first surplus row
            // instead of filling the snapshot.
            if (++rowsRead > table->num_rows)
                throw ToolError(
                    damaged(m_path, "la tabella '" + name + "' contiene più righe di quante ne dichiari"));
            // The field's own colnum, not its place in the array, selects both the column
            // definition and the INSERT parameter. NULLs are bound too, because SQLite keeps the
            // previous row's bindings after a reset.
            for (guint i = 0; i < table->num_cols; ++i)
                copier.copyField(fields[i].colnum, fields[i]);
            writer.insertRow();
        }
    }
    if (rowsRead != table->num_rows)
        throw ToolError(damaged(m_path,
            "la tabella '" + name + "' dichiara " + std::to_string(table->num_rows)
                + " righe ma ne sono state lette " + std::to_string(rowsRead)));
    return true;
}
