/*
 * Screens out invalid dates and years up to 1900 before RegionalDate formats.
 */
#include "merge/core/DateText.h"

#include "platform/core/RegionalDate.h"

QString letterDateText(const QDateTime &date)
{
    if (!date.isValid() || date.date().year() <= 1900)
        return {};
    return RegionalDate::dateAndTime(date);
}
