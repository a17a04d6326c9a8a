/*
 * Opens an SQLite file on a read-only connection and copies requested tables, row by row, into a
 * SnapshotWriter. The constructor stores the allowed table names in lower case and hands the
 * address of that set to the authorizer, which SQLite consults while it compiles a statement.
 * copyTable() then prepares one SELECT, takes the columns from it, creates the table in the writer
 * and only after that binds and inserts rows. The writer is held by reference and has to outlive
 * the reader.
 */
#include "platform/database/snapshot-tool/SqliteTableReader.h"

#include "platform/database/snapshot-tool/SnapshotWriter.h"
#include "platform/database/snapshot-tool/ToolError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, so bytes above 0x7F have to arrive as
    // unsigned char.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// file: URI of a local path; only the characters a URI gives a meaning to are escaped.
std::string fileUri(const std::string &path)
{
    std::string uri = "file:";
    for (const char c : path) {
        // The percent sign is escaped too, or a name holding %41 would be opened as A. For example
        // /a?b#1 becomes file:/a%3Fb%231 before the parameters are added.
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

// Statements on the archive may select, and read the allowed tables of the
// main database; nothing else (no ATTACH, PRAGMA, function, write).
int authorize(void *allowed, int action, const char *table, const char *, const char *database, const char *)
{
    if (action == SQLITE_SELECT)
        return SQLITE_OK;
    // The name comes as the archive's schema spells it, so it is lowered to match the set.
    if (action == SQLITE_READ && table && database && std::strcmp(database, "main") == 0
        && static_cast<const std::set<std::string> *>(allowed)->count(lower(table)) > 0)
        return SQLITE_OK;
    return SQLITE_DENY;
}

} // namespace

SqliteTableReader::SqliteTableReader(
    const std::string &path, const std::set<std::string> &tables, SnapshotWriter &writer)
    : m_path(path)
    , m_writer(writer)
{
    for (const std::string &table : tables)
        m_tables.insert(lower(table));
    const int code = sqlite3_open_v2(
        fileUri(path).c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // The chain stops at the first failure, so nothing is configured on a connection that did not
    // open. The authorizer keeps a pointer to m_tables, which therefore has to live as long as the
    // connection.
    const bool safe = code == SQLITE_OK
        && sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK
        && sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK
        && sqlite3_set_authorizer(m_db, authorize, &m_tables) == SQLITE_OK;
    if (!safe) {
        // The message belongs to the connection and is copied before closing it. The handle is
        // null only when SQLite could not allocate one.
        const std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        // The destructor does not run when a constructor throws, so the handle is released here.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ToolError("Impossibile aprire l'archivio '" + path + "': " + reason + ".");
    }
    // No statement on the archive attaches another file, whatever it holds.
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
}

SqliteTableReader::~SqliteTableReader()
{
    sqlite3_close_v2(m_db);
}

bool SqliteTableReader::copyTable(const std::string &name)
{
    const auto fail = [&](const std::string &what) {
        return ToolError(
            "L'archivio '" + m_path + "' non è leggibile (" + what + "): " + sqlite3_errmsg(m_db) + ".");
    };
    if (m_tables.count(lower(name)) == 0)
        throw ToolError("La tabella '" + name + "' non è tra quelle da leggere.");

    sqlite3_stmt *raw = nullptr;
    const std::string select = "SELECT * FROM main." + SnapshotWriter::quoted(name);
    if (sqlite3_prepare_v2(m_db, select.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        // SQLite reports a missing table with its general error code; only the message tells it
        // from other failures. 13 is the length of the compared prefix.
        if (std::strncmp(sqlite3_errmsg(m_db), "no such table", 13) == 0)
            return false;
        throw fail("tabella " + name);
    }
    Statement rows(raw);

    std::vector<SnapshotWriter::Column> columns;
    const int count = sqlite3_column_count(raw);
    for (int i = 0; i < count; ++i) {
        const char *columnName = sqlite3_column_name(raw, i);
        // The declared type is null for a column declared without one, and typeFor() then gets an
        // empty text.
        const char *declared = sqlite3_column_decltype(raw, i);
        columns.push_back(
            { columnName ? columnName : "", SnapshotWriter::typeFor(declared ? declared : "") });
    }
    if (columns.empty())
        throw fail("colonne della tabella " + name);
    m_writer.createTable(name, columns);

    int code = SQLITE_OK;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            // SQLite types each value, not the column, so the type is asked anew for every cell.
            switch (sqlite3_column_type(raw, i)) {
            case SQLITE_NULL:
                m_writer.bindNull(i);
                break;
            case SQLITE_INTEGER:
                m_writer.bindInteger(i, sqlite3_column_int64(raw, i));
                break;
            case SQLITE_FLOAT:
                m_writer.bindDouble(i, sqlite3_column_double(raw, i));
                break;
            case SQLITE_TEXT:
                m_writer.bindText(i, reinterpret_cast<const char *>(sqlite3_column_text(raw, i)),
                    sqlite3_column_bytes(raw, i));
                break;
            default:
                m_writer.bindBlob(i, sqlite3_column_blob(raw, i), sqlite3_column_bytes(raw, i));
                break;
            }
        }
        m_writer.insertRow();
    }
    // The loop also ends on an error, with earlier rows already inserted; throwing keeps a partial
    // table from passing as complete.
    if (code != SQLITE_DONE)
        throw fail("righe della tabella " + name);
    return true;
}
