#pragma once

#include "platform/database/ArchiveDatabase.h"

#include <QString>
#include <optional>

class Clock;

// The client archive a session reads: the archive file's full path, the
// clock that dates error-log entries, and the error log itself (Log.txt in
// AppPaths::dataFolder()). Holds no connection: every reader that takes it
// opens the file, reads and closes it again within its own call.
//
// A generation run reads through forRun() instead: one snapshot, taken when
// the run starts, serves every recipient, so all letters of a run show the
// same state of the archive whatever happens to the file meanwhile.
class Archive
{
public:
    // The system clock dates the log entries.
    explicit Archive(QString path);
    // `clock` must outlive the archive.
    Archive(QString path, const Clock &clock);

    // This archive for the length of one run: the snapshot is opened now and
    // held by the returned object. Throws DatabaseError when the archive
    // cannot be read now.
    Archive forRun() const;
    bool isRun() const { return m_run.has_value(); }

    // The snapshot to query: the run's, or the archive opened afresh.
    // Throws DatabaseError.
    ArchiveDatabase database() const;

    // What a reader does with a failure it has logged: outside a run it
    // returns what it read so far; in a run the failure ends the run, as a
    // DatabaseError naming the reader. A value the engine could not take
    // (ParameterError) is no failure of reading and ends nothing.
    void endRunOnFailure(const char *reader, const std::exception &error) const;

    const QString &path() const { return m_path; }
    const Clock &clock() const { return *m_clock; }

    // Appends one entry to Log.txt in AppPaths::dataFolder(): the date line (short
    // date, three spaces, short time), an empty line, the text, two empty lines
    // and twenty hyphens, every line ended by CR LF. Never fails towards its
    // caller.
    void WriteErrorLog(const QString &text) const;

private:
    QString m_path;
    const Clock *m_clock;
    std::optional<ArchiveDatabase> m_run;
};
