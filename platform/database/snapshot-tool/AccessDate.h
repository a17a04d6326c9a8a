#pragma once

#include <string>

// An Access Date/Time value (days since 1899-12-30; the fraction, without its
// sign, is the time of day) as ISO 8601 text: "2024-05-06T07:08:09", with
// ".zzz" when there are milliseconds. Empty for a value outside the years
// 100 to 9999, which Access never stores.
std::string accessDateToIso(double value);
