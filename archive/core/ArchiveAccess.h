#pragma once

#include <QString>
#include <QVariant>

class Clock;

// The archive file's full path, set once at start-up.
extern QString ArchivePath;

// Appends one entry to Log.txt (AppPaths::dataFolder()): the date line (short
// date, three spaces, short time), an empty line, the text, two empty lines
// and twenty hyphens, every line ended by CR LF. Never fails towards its caller.
void WriteErrorLog(const QString &text);

// A database value as text under the system's regional settings: null gives
// the empty text, a whole number its digits without grouping, a Double its
// shortest exact form with the local decimal separator, a date its short
// date (and short time unless midnight), Yes/No "True" or "False".
QString NullToEmpty(const QVariant &value);

// The clock used for log entries (the system clock unless a test sets one;
// nullptr restores it).
void setArchiveClock(const Clock *clock);
const Clock &archiveClock();
