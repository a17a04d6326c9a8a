#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Writes one snapshot file: the archive's tables with their own names and
// column names, declared types that give typed values back (INTEGER, DOUBLE,
// TEXT, DATETIME as ISO text, BOOLEAN as 0/1, BLOB), the indexes the
// program's queries need, and a stamp. All in one transaction, without a
// journal: the file is only ever used after the stamp is written.
class SnapshotWriter
{
public:
    struct Column
    {
        std::string name;
        std::string declaredType;
    };

    // Creates `path` afresh. Throws ToolError.
    explicit SnapshotWriter(const std::string &path);
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter &) = delete;
    SnapshotWriter &operator=(const SnapshotWriter &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Creates a table; rows then go in through the bind calls and insertRow().
    // Declared types must be among those typeFor() gives. Throws ToolError.
    void createTable(const std::string &table, const std::vector<Column> &columns);
    void bindNull(int column);
    void bindInteger(int column, long long value);
    void bindDouble(int column, double value);
    void bindText(int column, const char *text, int size); // UTF-8, copied
    void bindBlob(int column, const void *data, int size); // copied
    void insertRow();

    // Runs one SQL statement that needs no parameters. Throws ToolError.
    void execute(const std::string &sql);

    // Indexes, the stamp and the commit.
    void finish(const std::string &identity);

    static std::string quoted(const std::string &identifier);

    // The snapshot's own type for a column an archive declares as
    // `declaredType`, by SQLite's rules for type names: one of INTEGER,
    // DOUBLE, TEXT, DATETIME, BOOLEAN, DECIMAL, BLOB.
    static const char *typeFor(const std::string &declaredType);

private:
    void check(int code, const char *what);
    void createIndexes();

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    bool m_inTransaction = false;
    // Lower-case table name -> its lower-case column names.
    std::map<std::string, std::set<std::string>> m_tables;
};
