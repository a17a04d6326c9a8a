/*
 * Splits an Access day number into whole day and time of day, shifts the day to the 1970 epoch,
 * turns it into a calendar date and prints both as ISO text.
 */
#include "platform/database/snapshot-tool/AccessDate.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double firstDay = -657434; // 0100-01-01
constexpr double lastDay = 2958465; // 9999-12-31
constexpr long long msPerDay = 86400000;

struct CivilDate
{
    long long year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
CivilDate civilFromDays(long long z)
{
    // The shift moves day 0 to 0000-03-01, so a leap day falls at the end of its year; z = 0 gives
    // era 4, year 369, day 306, hence 1970-01-01.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = unsigned(z - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return { (long long)yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

} // namespace

std::string accessDateToIso(double value)
{
    if (!std::isfinite(value))
        return {};
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    if (whole < firstDay || whole > lastDay)
        return {};
    auto days = (long long)whole;
    // The sign belongs to the day alone: -1.25 is day -1 at 06:00, giving 1899-12-29T06:00:00.
    long long ms = std::llround(std::fabs(fraction) * double(msPerDay));
    // A fraction just below 1 can round to a full 86400000 ms, which would print as hour 24.
    if (ms >= msPerDay) {
        ms -= msPerDay;
        ++days;
    }
    const CivilDate date = civilFromDays(days - 25569);
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", date.year,
        date.month, date.day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    if (ms % 1000)
        length += std::snprintf(text + length, sizeof text - size_t(length), ".%03lld", ms % 1000);
    return std::string(text, size_t(length));
}
