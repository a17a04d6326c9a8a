#pragma once

#include <QDateTime>
#include <QString>

// The office log in the cache folder: what our soffice prints, and the office
// failures Plicora met, so that a user or a technician can read later why
// the word processor could not do its work.
namespace OfficeLog {

QString path();

// Appends one line: the date and time (dd/MM/yyyy hh:mm:ss), then `text` on
// the same line. Never throws; a log that cannot be written is left alone.
void append(const QDateTime &when, const QString &text);

} // namespace OfficeLog
