#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates and times of day as the user's region writes them, with the year
// always in four digits: "15/03/2027" and "01/01/1901", never "01/01/01",
// which a reader takes for 2001. The region is the default QLocale (LANG and
// LC_* unless the program sets another); a machine left on the C or POSIX
// locale, as a fresh install is, gets Italian, the program's own language.
namespace RegionalDate {

// The locale dates and times are written in.
QLocale locale();

// "15/03/2027" in Italian, "3/15/2027" in American English.
QString shortDate(const QDate &date);

// "14:30" in Italian, "2:30 PM" in American English.
QString shortTime(const QTime &time);

// The short date, then a space and the short time unless it is midnight.
QString dateAndTime(const QDateTime &dateTime);

// A locale's short date format with its year widened to four digits.
QString shortDateFormat(const QLocale &locale);

} // namespace RegionalDate
