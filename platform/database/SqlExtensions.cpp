#include "platform/database/SqlExtensions.h"

#include <QString>
#include <array>
#include <cstring>
#include <sqlite3.h>

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isAscii(const char *text, int size)
{
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// The letter a character is sorted with: its canonical decomposition's first
// character (à → a, Ç → c), case-folded.
char16_t baseLetterOf(char16_t c)
{
    QChar ch(c);
    while (ch.decompositionTag() == QChar::Canonical) {
        const QString parts = ch.decomposition();
        if (parts.isEmpty())
            break;
        ch = parts.at(0);
    }
    return ch.toCaseFolded().unicode();
}

// Latin letters, the ones archive texts are made of, are looked up.
constexpr int tableSize = 0x250;

const std::array<char16_t, tableSize> &baseLetterTable()
{
    static const std::array<char16_t, tableSize> table = [] {
        std::array<char16_t, tableSize> t {};
        for (int c = 0; c < tableSize; ++c)
            t[c] = baseLetterOf(char16_t(c));
        return t;
    }();
    return table;
}

char16_t primaryKey(char16_t c)
{
    return c < tableSize ? baseLetterTable()[c] : baseLetterOf(c);
}

bool isIgnorableMark(char16_t c)
{
    return c >= 0x300 && QChar(c).category() == QChar::Mark_NonSpacing;
}

int compareUnits(char16_t a, char16_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Level 1: base letters without case or accents.
int comparePrimary(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        while (i < a.size() && isIgnorableMark(a[i].unicode()))
            ++i;
        while (j < b.size() && isIgnorableMark(b[j].unicode()))
            ++j;
        if (i == a.size() || j == b.size())
            return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
        if (const int order = compareUnits(primaryKey(a[i].unicode()), primaryKey(b[j].unicode())))
            return order;
        ++i;
        ++j;
    }
}

// Level 2: accents (an unaccented letter first), still without case.
int compareSecondary(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (const int order = compareUnits(a[i].toCaseFolded().unicode(), b[i].toCaseFolded().unicode()))
            return order;
    }
    return compareUnits(char16_t(a.size() > n), char16_t(b.size() > n));
}

int compareTertiary(QStringView a, QStringView b)
{
    const int order = a.compare(b, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Same result as plicoraCompare() for two ASCII texts, without converting them.
int compareAscii(const char *a, int na, const char *b, int nb)
{
    const int n = std::min(na, nb);
    for (int i = 0; i < n; ++i) {
        const char x = asciiLower(a[i]);
        const char y = asciiLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (na != nb)
        return na < nb ? -1 : 1;
    const int order = std::memcmp(a, b, size_t(n));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int collate(void *, int na, const void *a, int nb, const void *b)
{
    const auto *textA = static_cast<const char *>(a);
    const auto *textB = static_cast<const char *>(b);
    if (isAscii(textA, na) && isAscii(textB, nb))
        return compareAscii(textA, na, textB, nb);
    return plicoraCompare(QString::fromUtf8(textA, na), QString::fromUtf8(textB, nb));
}

// Byte by byte while both sides are ASCII; any other letter goes through Qt's case folding.
bool startsWithUtf8(const char *text, int textSize, const char *prefix, int prefixSize)
{
    for (int i = 0; i < prefixSize; ++i) {
        if (i == textSize)
            return false;
        const auto t = static_cast<unsigned char>(text[i]);
        const auto p = static_cast<unsigned char>(prefix[i]);
        if (t >= 0x80 || p >= 0x80)
            return plicoraStartsWith(
                QString::fromUtf8(text, textSize), QString::fromUtf8(prefix, prefixSize));
        if (asciiLower(char(t)) != asciiLower(char(p)))
            return false;
    }
    return true;
}

void prefixFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const int textSize = sqlite3_value_bytes(arguments[0]);
    const auto *prefix = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    const int prefixSize = sqlite3_value_bytes(arguments[1]);
    if (!text || !prefix) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context, startsWithUtf8(text, textSize, prefix, prefixSize) ? 1 : 0);
}

} // namespace

bool registerSqlExtensions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(
               db, "plicora_prefix", 2, flags, nullptr, prefixFunction, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_collation_v2(db, "PLICORA", SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK;
}

int plicoraCompare(QStringView a, QStringView b)
{
    if (const int order = comparePrimary(a, b))
        return order;
    if (const int order = compareSecondary(a, b))
        return order;
    return compareTertiary(a, b);
}

bool plicoraStartsWith(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}
