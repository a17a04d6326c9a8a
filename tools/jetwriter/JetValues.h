#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

// Conversions of single values to their Jet 4 bytes.
namespace jet::values {

// UCS-2 (UTF-16LE) text, or Jet's "Unicode compression" (0xFF 0xFE, then one
// byte per Latin-1 character, a 0x00 switching to and from two-byte mode)
// when allowed and shorter.
QByteArray encodeText(QStringView text, bool allowCompression);

// Days since 1899-12-30; the fraction is the time of day. Before that day the
// value is negative and the time of day is subtracted: 1899-12-29 06:00 is -1.25.
double toJetDate(const QDateTime &dateTime);

} // namespace jet::values
