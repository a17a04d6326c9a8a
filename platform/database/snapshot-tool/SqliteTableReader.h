#pragma once

#include <string>

class SnapshotWriter;

// Copies tables of an SQLite archive into the snapshot. The archive is
// attached read-only and immutable, so it is never locked or written.
class SqliteTableReader
{
public:
    // Throws ToolError.
    SqliteTableReader(const std::string &path, SnapshotWriter &writer);

    // Copies the table or view named `name` (letter case ignored) with its
    // declared column types; false when the archive has none.
    bool copyTable(const std::string &name);

private:
    std::string m_path;
    SnapshotWriter &m_writer;
};
