/*
 * Converts single values to stored bytes: text is measured in one pass and written in a second,
 * and dates become a signed count of days. The two text passes must switch between one-byte and
 * two-byte mode at the same characters, because the first fixes the size of the buffer the second
 * fills.
 */
#include "tools/jetwriter/JetValues.h"

#include <QtEndian>
#include <stdexcept>

namespace jet::values {

QByteArray encodeText(QStringView text, bool allowCompression)
{
    // Size of the compressed form; -1 when a character has 0x00 as its low
    // byte, which compressed text reserves for the mode switch.
    qsizetype compressedSize = 2;
    bool oneByte = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u & 0xff) == 0) {
            compressedSize = -1;
            break;
        }
        const bool fitsOneByte = u < 0x100;
        if (fitsOneByte != oneByte) {
            ++compressedSize;
            oneByte = fitsOneByte;
        }
        compressedSize += fitsOneByte ? 1 : 2;
    }

    // Plain text starting with U+FEFF would read back as compressed text.
    const bool startsWithMarker = text.startsWith(QChar(0xfeff));
    // A leading U+FEFF forces the compressed form even when it is longer or not allowed. Otherwise
    // it must be strictly shorter: "ab" ties at 4 bytes and stays plain, "abc" takes 5 against 6
    // and is compressed. Empty text stays empty, without the two marker bytes.
    const bool compress
        = compressedSize >= 0 && (startsWithMarker || (allowCompression && compressedSize < text.size() * 2));
    if (startsWithMarker && !compress)
        throw std::runtime_error("Testo non memorizzabile: comincia con U+FEFF");

    if (!compress) {
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
        return bytes;
    }
    QByteArray bytes(compressedSize, Qt::Uninitialized);
    char *out = bytes.data();
    *out++ = char(0xff);
    *out++ = char(0xfe);
    oneByte = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool fitsOneByte = u < 0x100;
        if (fitsOneByte != oneByte) {
            *out++ = '\0';
            oneByte = fitsOneByte;
        }
        *out++ = char(u & 0xff);
        if (!fitsOneByte)
            *out++ = char(u >> 8);
    }
    return bytes;
}

double toJetDate(const QDateTime &dateTime)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(dateTime.date());
    // 06:00 gives 0.25.
    const double time = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

} // namespace jet::values
