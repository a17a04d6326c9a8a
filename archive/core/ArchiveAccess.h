#pragma once

#include <QString>
#include <QVariant>

class Clock;

// The archive file's full path, set once at start-up.
extern QString ArchivePath;

// Appends one entry to Log.txt in the program folder. Never fails towards
// its caller.
void WriteErrorLog(const QString &text);

// A database value as text; null gives the empty text.
QString NullToEmpty(const QVariant &value);

// The clock used for log entries (the system clock unless a test sets one).
void setArchiveClock(const Clock *clock);
const Clock &archiveClock();
