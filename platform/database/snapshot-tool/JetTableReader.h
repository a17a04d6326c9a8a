#pragma once

#include <memory>
#include <string>

class SnapshotWriter;

// Reads tables of an Access file with libmdb, value by value: nulls from the
// row's null mask, numbers and dates from their raw bytes, texts and memos
// whole. The row count read must match the table's own.
class JetTableReader
{
public:
    // Opens the file and reads its catalogue. Throws ToolError.
    explicit JetTableReader(const std::string &path);
    ~JetTableReader();
    JetTableReader(const JetTableReader &) = delete;
    JetTableReader &operator=(const JetTableReader &) = delete;

    // Copies the table named `name` (letter case ignored) into the snapshot
    // under that name; false when the file has no such table.
    bool copyTable(const std::string &name, SnapshotWriter &writer);

private:
    struct File; // the libmdb handle, whose type cannot be declared ahead
    std::unique_ptr<File> m_file;
    std::string m_path;
};
