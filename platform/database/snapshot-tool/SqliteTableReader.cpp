#include "platform/database/snapshot-tool/SqliteTableReader.h"

#include "platform/database/snapshot-tool/SnapshotWriter.h"
#include "platform/database/snapshot-tool/ToolError.h"

#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// file: URI of a local path; only the characters a URI gives a meaning to are escaped.
std::string fileUri(const std::string &path)
{
    std::string uri = "file:";
    for (const char c : path) {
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

std::string text(sqlite3_stmt *statement, int column)
{
    const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return value ? std::string(value, size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

} // namespace

SqliteTableReader::SqliteTableReader(const std::string &path, SnapshotWriter &writer)
    : m_path(path)
    , m_writer(writer)
{
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(writer.handle(), "ATTACH DATABASE ? AS archive", -1, &raw, nullptr);
    Statement attach(raw);
    const std::string uri = fileUri(path);
    sqlite3_bind_text(raw, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE)
        throw ToolError(
            "Impossibile aprire l'archivio '" + path + "': " + sqlite3_errmsg(writer.handle()) + ".");
}

bool SqliteTableReader::copyTable(const std::string &name)
{
    sqlite3 *db = m_writer.handle();
    const auto fail = [&](const std::string &what) {
        return ToolError(
            "L'archivio '" + m_path + "' non è leggibile (" + what + "): " + sqlite3_errmsg(db) + ".");
    };

    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
            "SELECT name FROM archive.sqlite_master WHERE type IN ('table', 'view') "
            "AND name = ? COLLATE NOCASE",
            -1, &raw, nullptr)
        != SQLITE_OK)
        throw fail("elenco delle tabelle");
    Statement lookup(raw);
    sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int found = sqlite3_step(raw);
    if (found == SQLITE_DONE)
        return false;
    if (found != SQLITE_ROW)
        throw fail("elenco delle tabelle");
    const std::string source = text(raw, 0);

    const std::string columnsSql = "PRAGMA archive.table_info(" + SnapshotWriter::quoted(source) + ")";
    if (sqlite3_prepare_v2(db, columnsSql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw fail("colonne della tabella " + source);
    Statement info(raw);
    std::vector<SnapshotWriter::Column> columns;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW)
        columns.push_back({ text(raw, 1), text(raw, 2) });
    if (code != SQLITE_DONE || columns.empty())
        throw fail("colonne della tabella " + source);

    m_writer.createTable(name, columns);
    std::string names;
    for (const auto &column : columns)
        names += (names.empty() ? "" : ", ") + SnapshotWriter::quoted(column.name);
    try {
        m_writer.execute("INSERT INTO main." + SnapshotWriter::quoted(name) + " SELECT " + names
            + " FROM archive." + SnapshotWriter::quoted(source));
    } catch (const ToolError &) {
        throw fail("righe della tabella " + source);
    }
    return true;
}
