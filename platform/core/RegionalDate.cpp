/*
 * Formats dates and times for display from a single locale choice. locale() picks the region,
 * shortDateFormat() rewrites its short pattern, and shortDate(), shortTime() and dateAndTime()
 * build their text on those two.
 */
#include "platform/core/RegionalDate.h"

namespace RegionalDate {

QLocale locale()
{
    const QLocale regional;
    if (regional.language() == QLocale::C)
        return QLocale(QLocale::Italian, QLocale::Italy);
    return regional;
}

QString shortDateFormat(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString widened;
    widened.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text in a pattern is literal, so a y inside quotes is copied and not taken
            // for a year.
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('y')) {
            qsizetype run = 0;
            while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
                ++run;
            // The whole run of y is replaced at once: "dd/MM/yy" becomes "dd/MM/yyyy", while a run
            // of four or more stays as it is.
            widened += run < 4 ? QStringLiteral("yyyy") : format.mid(i, run);
            i += run;
            continue;
        }
        widened += c;
        ++i;
    }
    return widened;
}

QString shortDate(const QDate &date)
{
    const QLocale regional = locale();
    return regional.toString(date, shortDateFormat(regional));
}

QString shortTime(const QTime &time)
{
    return locale().toString(time, QLocale::ShortFormat);
}

QString dateAndTime(const QDateTime &dateTime)
{
    const QString date = shortDate(dateTime.date());
    if (dateTime.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + shortTime(dateTime.time());
}

} // namespace RegionalDate
