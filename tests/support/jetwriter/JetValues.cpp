#include "JetValues.h"

#include <stdexcept>

namespace jet::values {

namespace {

QByteArray plainText(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Empty when the text cannot be compressed: a 0x00 byte is the mode switch,
// so no character may have 0x00 as its low byte.
QByteArray compressedText(QStringView text)
{
    QByteArray bytes("\xff\xfe", 2);
    bool oneByte = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u & 0xff) == 0)
            return {};
        const bool fitsOneByte = u < 0x100;
        if (fitsOneByte != oneByte) {
            bytes.append('\0');
            oneByte = fitsOneByte;
        }
        bytes.append(char(u & 0xff));
        if (!oneByte)
            bytes.append(char(u >> 8));
    }
    return bytes;
}

} // namespace

QByteArray encodeText(QStringView text, bool allowCompression)
{
    // Plain text starting with U+FEFF would read back as compressed text.
    const bool needsCompression = text.startsWith(QChar(0xfeff));
    if (allowCompression || needsCompression) {
        const QByteArray compressed = compressedText(text);
        if (!compressed.isEmpty() && (needsCompression || compressed.size() < text.size() * 2))
            return compressed;
        if (needsCompression)
            throw std::runtime_error("Testo non memorizzabile: comincia con U+FEFF");
    }
    return plainText(text);
}

double toJetDate(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(dateTime.date());
    const double time = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

} // namespace jet::values
