#pragma once

#include <QString>
#include <QVariant>

// A database value as text under the system's regional settings: null gives
// the empty text, a whole number its digits without grouping, a Double its
// shortest exact form with the local decimal separator, a date its short
// date (and short time unless midnight), Yes/No "True" or "False".
QString NullToEmpty(const QVariant &value);
