#pragma once

#include <set>
#include <string>

class SnapshotWriter;
struct sqlite3;

// Copies tables of an SQLite archive into the snapshot. The archive is a
// file anyone may have made, so nothing in it is trusted: it is opened on a
// connection of its own, read-only and immutable (never locked or written),
// defensive, without extensions, triggers or views' side effects, and with
// an authorizer that lets statements do nothing but read the tables asked
// for. No SQL text is ever built from what the archive says: declared
// column types are mapped to the snapshot's own fixed set, names are quoted,
// and rows travel as bound values.
class SqliteTableReader
{
public:
    // `tables` are the only tables the archive may be read from (letter case
    // ignored). Throws ToolError.
    SqliteTableReader(const std::string &path, const std::set<std::string> &tables, SnapshotWriter &writer);
    ~SqliteTableReader();
    SqliteTableReader(const SqliteTableReader &) = delete;
    SqliteTableReader &operator=(const SqliteTableReader &) = delete;

    // Copies the table named `name` (letter case ignored, one of those given
    // at construction); false when the archive has none. Throws ToolError.
    bool copyTable(const std::string &name);

private:
    std::string m_path;
    std::set<std::string> m_tables; // lower case
    SnapshotWriter &m_writer;
    sqlite3 *m_db = nullptr;
};
