#include "platform/database/snapshot-tool/SnapshotWriter.h"

#include "platform/database/SqlExtensions.h"
#include "platform/database/snapshot-tool/ToolError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sqlite3.h>

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter keeps bytes above 0x7F from reaching tolower() as negative
    // values, which is undefined.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Table and column names are matched against the keys of m_tables and must be written in lower
// case; the definition goes into the SQL as it stands.
struct IndexSpec
{
    const char *table;
    const char *name;
    std::vector<const char *> columns;
    const char *definition;
};

// Client by ID, clients in name order (ties by ID, so a list by name needs
// no sorting), a client's equipment by number.
const IndexSpec indexes[] = {
    { "clienti", "plicora_clienti_id", { "id" }, "(ID)" },
    { "clienti", "plicora_clienti_nome", { "ragionesociale", "id" }, "(RagioneSociale COLLATE PLICORA, ID)" },
    { "auto", "plicora_auto_cliente", { "clienteid", "autoid" }, "(clienteID, autoid)" },
};

const char *const snapshotTypes[] = { "INTEGER", "DOUBLE", "TEXT", "DATETIME", "BOOLEAN", "DECIMAL", "BLOB" };

// The type name is put into CREATE TABLE unquoted, so nothing but an exact match with the list
// gets through.
bool isSnapshotType(const std::string &type)
{
    return std::any_of(
        std::begin(snapshotTypes), std::end(snapshotTypes), [&](const char *known) { return type == known; });
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

} // namespace

SnapshotWriter::SnapshotWriter(const std::string &path)
{
    // Tables from an earlier run would make CREATE TABLE fail, and page_size takes effect simply
    // only on an empty database. A missing file is no error.
    std::remove(path.c_str());
    const int code = sqlite3_open_v2(
        path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code != SQLITE_OK || sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK
        || sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ToolError("Impossibile creare la copia di lavoro dell'archivio in '" + path + "'.");
    }
    // The name index uses the collation PLICORA, which is not built into SQLite, so the extras
    // come before the tables.
    if (!registerSqlExtensions(m_db))
        check(sqlite3_errcode(m_db), "preparazione della copia di lavoro");
    // The page size must be set before the first table is created. The negative cache size counts
    // KiB, so 131072 is 128 MiB.
    execute("PRAGMA page_size = 8192");
    execute("PRAGMA journal_mode = OFF");
    execute("PRAGMA synchronous = OFF");
    execute("PRAGMA locking_mode = EXCLUSIVE");
    execute("PRAGMA cache_size = -131072");
    execute("PRAGMA temp_store = MEMORY");
}

SnapshotWriter::~SnapshotWriter()
{
    // After finish() both pointers are null and these calls do nothing. Without it, the open
    // transaction is never committed.
    sqlite3_finalize(m_insert);
    sqlite3_close_v2(m_db);
}

// A quote inside the name is doubled, so a"b becomes "a""b".
std::string SnapshotWriter::quoted(const std::string &identifier)
{
    std::string result = "\"";
    for (const char c : identifier) {
        result += c;
        if (c == '"')
            result += '"';
    }
    return result + '"';
}

void SnapshotWriter::check(int code, const char *what)
{
    // ROW and DONE are how sqlite3_step() reports success. The message is read from the
    // connection, so a result must be checked before another call replaces it.
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return;
    throw ToolError(std::string("Errore nella scrittura della copia di lavoro (") + what
        + "): " + sqlite3_errmsg(m_db) + ".");
}

const char *SnapshotWriter::typeFor(const std::string &declaredType)
{
    const std::string type = lower(declaredType);
    const auto has = [&](const char *part) { return type.find(part) != std::string::npos; };
    // The first match decides, so the order counts: "floating point" contains "int" and gives
    // INTEGER before "floa" is tried, and "currency" matches nothing and gives DECIMAL.
    if (has("bool") || has("yesno"))
        return "BOOLEAN";
    if (has("date") || has("time"))
        return "DATETIME";
    if (has("int"))
        return "INTEGER";
    if (has("char") || has("clob") || has("text"))
        return "TEXT";
    if (has("blob") || type.empty())
        return "BLOB";
    if (has("real") || has("floa") || has("doub"))
        return "DOUBLE";
    return "DECIMAL";
}

void SnapshotWriter::execute(const std::string &sql)
{
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    check(sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &raw, &tail), sql.c_str());
    const std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(raw);
    // An empty statement, or text left after the first one, is refused rather than ignored.
    if (!raw || (tail && *tail))
        throw ToolError("Errore nella scrittura della copia di lavoro: istruzione non valida.");
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW)
        code = sqlite3_step(raw);
    check(code, sql.c_str());
}

void SnapshotWriter::createTable(const std::string &table, const std::vector<Column> &columns)
{
    if (!m_inTransaction) {
        execute("BEGIN");
        m_inTransaction = true;
    }
    std::string definition;
    std::string marks;
    auto &names = m_tables[lower(table)];
    for (const Column &column : columns) {
        if (!isSnapshotType(column.declaredType))
            throw ToolError("Tipo di colonna non previsto nella copia di lavoro.");
        // Columns ID INTEGER and Nome TEXT give the definition "ID" INTEGER, "Nome" TEXT and the
        // marks ?, ?.
        definition += (definition.empty() ? "" : ", ") + quoted(column.name) + ' ' + column.declaredType;
        marks += marks.empty() ? "?" : ", ?";
        names.insert(lower(column.name));
    }
    execute("CREATE TABLE " + quoted(table) + " (" + definition + ")");

    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    // With no column list, parameter n fills column n, so bind indexes follow the order of
    // `columns`.
    const std::string insert = "INSERT INTO " + quoted(table) + " VALUES (" + marks + ")";
    check(sqlite3_prepare_v2(m_db, insert.c_str(), -1, &m_insert, nullptr), "preparazione dell'inserimento");
}

void SnapshotWriter::bindNull(int column)
{
    // Callers count columns from 0, SQLite counts parameters from 1.
    check(sqlite3_bind_null(m_insert, column + 1), "valore nullo");
}

void SnapshotWriter::bindInteger(int column, long long value)
{
    check(sqlite3_bind_int64(m_insert, column + 1, value), "numero intero");
}

void SnapshotWriter::bindDouble(int column, double value)
{
    check(sqlite3_bind_double(m_insert, column + 1, value), "numero");
}

void SnapshotWriter::bindText(int column, const char *text, int size)
{
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller may reuse its
    // buffer; a negative size means up to the terminating zero.
    check(sqlite3_bind_text(m_insert, column + 1, text, size, SQLITE_TRANSIENT), "testo");
}

void SnapshotWriter::bindBlob(int column, const void *data, int size)
{
    // A null pointer would bind NULL, not an empty value.
    static const char nothing = 0;
    check(sqlite3_bind_blob(m_insert, column + 1, data ? data : &nothing, size, SQLITE_TRANSIENT),
        "dati binari");
}

void SnapshotWriter::insertRow()
{
    check(sqlite3_step(m_insert), "inserimento di una riga");
    // The reset readies the statement for the next row but keeps its bindings.
    check(sqlite3_reset(m_insert), "inserimento di una riga");
}

void SnapshotWriter::createIndexes()
{
    for (const IndexSpec &index : indexes) {
        const auto table = m_tables.find(index.table);
        if (table == m_tables.end())
            continue;
        // An index is made when the archive's table has all its columns; otherwise it is skipped
        // without an error.
        const bool complete = std::all_of(index.columns.begin(), index.columns.end(),
            [&](const char *column) { return table->second.count(column) > 0; });
        if (complete)
            execute(std::string("CREATE INDEX ") + index.name + " ON " + quoted(index.table) + ' '
                + index.definition);
    }
}

void SnapshotWriter::finish(const std::string &identity)
{
    // Covers a snapshot into which no table was copied, as COMMIT needs an open transaction.
    if (!m_inTransaction) {
        execute("BEGIN");
        m_inTransaction = true;
    }
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    // Indexes are built once the rows are in, which is cheaper than updating them at every insert.
    createIndexes();
    execute("CREATE TABLE plicora_snapshot (name TEXT PRIMARY KEY, value TEXT)");
    sqlite3_stmt *stamp = nullptr;
    check(
        sqlite3_prepare_v2(m_db, "INSERT INTO plicora_snapshot VALUES ('identity', ?)", -1, &stamp, nullptr),
        "firma");
    sqlite3_bind_text(stamp, 1, identity.c_str(), int(identity.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(stamp);
    // Finalized before the check, so the statement is freed even when the check throws.
    sqlite3_finalize(stamp);
    check(code, "firma");
    execute("COMMIT");
    m_inTransaction = false;
    // Unlike sqlite3_close_v2(), this call reports an error if a statement is still open, which is
    // why the INSERT was finalized first. If it fails, m_db stays set for the destructor.
    check(sqlite3_close(m_db), "chiusura");
    m_db = nullptr;
}
