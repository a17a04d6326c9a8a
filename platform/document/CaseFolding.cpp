/*
 * Folds case into a buffer of the same size, one UTF-16 unit or surrogate pair at a time. Where a
 * folding would need a different number of units, the original character is kept.
 */
#include "platform/document/CaseFolding.h"

namespace CaseFolding {

QString fold(const QString &text)
{
    // Plain ASCII, the common case, goes fast.
    QString folded(text.size(), Qt::Uninitialized);
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, in[i + 1]));
            const bool stays = QChar::requiresSurrogates(f);
            out[i] = stays ? QChar::highSurrogate(f) : c;
            out[i + 1] = stays ? QChar::lowSurrogate(f) : in[i + 1];
            ++i;
        } else {
            // This folding maps one character to one, so "ß" stays as it is instead of becoming
            // "ss". A lone surrogate also comes through here.
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            out[i] = QChar::requiresSurrogates(f) ? c : char16_t(f);
        }
    }
    return folded;
}

} // namespace CaseFolding
