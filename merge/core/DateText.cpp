#include "merge/core/DateText.h"

#include <QLocale>

QString letterDateText(const QDateTime &date)
{
    if (!date.isValid() || date.date().year() <= 1900)
        return {};
    const QLocale locale = QLocale::system();
    QString text = locale.toString(date.date(), QLocale::ShortFormat);
    if (date.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(date.time(), QLocale::ShortFormat);
    return text;
}
