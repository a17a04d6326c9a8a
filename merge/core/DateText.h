#pragma once

#include <QDateTime>
#include <QString>

// A date as a letter shows it: the user's short date format with a four-digit
// year, followed by the short time when the time is not midnight (see
// RegionalDate). Years up to 1900 stand for no
// date (the archive's empty date is 30 December 1899) and give empty text.
QString letterDateText(const QDateTime &date);
