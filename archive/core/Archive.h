#pragma once

#include <QString>

class Clock;

// The client archive a session reads: the archive file's full path, the
// clock that dates error-log entries, and the error log itself (Log.txt in
// AppPaths::dataFolder()). Holds no connection: every reader that takes it
// opens the file, reads and closes it again within its own call.
class Archive
{
public:
    // The system clock dates the log entries.
    explicit Archive(QString path);
    // `clock` must outlive the archive.
    Archive(QString path, const Clock &clock);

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
};
