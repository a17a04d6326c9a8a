/*
 * Gives an SQLite connection a prefix-matching function and two text collations.
 * registerSqlExtensions() attaches the callbacks, and from then on SQLite calls them while it runs
 * queries. plicoraCompare() goes through three levels, each asked only when the one before finds a
 * tie; C++ callers and COLLATE PLICORA share it, so both sort alike. The collations compare ASCII
 * texts byte by byte without converting them, and that shortcut must order exactly as the Unicode
 * path does. Nothing is kept between calls except the folded prefix, which SQLite holds with the
 * statement.
 */
#include "platform/database/SqlExtensions.h"

#include "platform/database/LetterFolding.h"
#include "platform/database/NamePrefix.h"

#include <QString>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isAscii(const char *text, int size)
{
    for (int i = 0; i < size; ++i) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative
        // and pass for ASCII.
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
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
        // Marks are skipped on both sides before the end is tested, so a trailing mark does not
        // make a text longer.
        while (i < a.size() && LetterFolding::isCombiningMark(a[i].unicode()))
            ++i;
        while (j < b.size() && LetterFolding::isCombiningMark(b[j].unicode()))
            ++j;
        // Both ended gives 0 - 0, a tie; only a ended gives 0 - 1, so the shorter text comes
        // first.
        if (i == a.size() || j == b.size())
            return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
        if (const int order = compareUnits(
                LetterFolding::baseLetter(a[i].unicode()), LetterFolding::baseLetter(b[j].unicode())))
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
    // At most one side is longer than n: sizes 3 and 2 compare 1 with 0, and the shorter text
    // comes first.
    return compareUnits(char16_t(a.size() > n), char16_t(b.size() > n));
}

int compareTertiary(QStringView a, QStringView b)
{
    // Last tie-break, by code unit: "SI" comes before "Si" because 'I' is 0x49 and 'i' is 0x69.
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
    // Length decides before letter case does, as the first level would: "ab" comes before "ABC".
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

// Letter case ignored in every alphabet, nothing else: "SI", "Si" and "si" are equal.
int collateNoCase(void *, int na, const void *a, int nb, const void *b)
{
    const auto *textA = static_cast<const char *>(a);
    const auto *textB = static_cast<const char *>(b);
    if (isAscii(textA, na) && isAscii(textB, nb)) {
        const int n = std::min(na, nb);
        for (int i = 0; i < n; ++i) {
            const char x = asciiLower(textA[i]);
            const char y = asciiLower(textB[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        // No tie-break on case here: zero is what makes SQLite treat "SI" and "si" as equal.
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }
    const int order = QString::fromUtf8(textA, na).compare(QString::fromUtf8(textB, nb), Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void prefixFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // A NULL gives 0, not NULL, so a negated condition still accepts rows whose text is NULL.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The text is asked for before its size: the first call may convert the value, and the size
    // must be that of the converted text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const int textSize = sqlite3_value_bytes(arguments[0]);
    // The value is not NULL, so a null pointer here means that memory ran out.
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // The prefix is the same for every row of a query: fold it once and keep
    // it with the statement for as long as SQLite lets us.
    if (const auto *cached = static_cast<const NamePrefix *>(sqlite3_get_auxdata(context, 1))) {
        sqlite3_result_int(context, cached->matchesUtf8(text, textSize) ? 1 : 0);
        return;
    }
    const auto *prefix = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    const int prefixSize = sqlite3_value_bytes(arguments[1]);
    if (!prefix) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Reached on the first row, and again whenever SQLite has not kept the matcher, as when the
    // prefix varies from row to row.
    auto matcher = std::make_unique<NamePrefix>(QString::fromUtf8(prefix, prefixSize));
    sqlite3_result_int(context, matcher->matchesUtf8(text, textSize) ? 1 : 0);
    // SQLite may drop the matcher at once; it is not used after this.
    sqlite3_set_auxdata(
        context, 1, matcher.release(), [](void *data) { delete static_cast<NamePrefix *>(data); });
}

} // namespace

bool registerSqlExtensions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // The chain stops at the first refusal, so the failed call is the last one made when
    // SqliteConnection asks for the error code.
    return sqlite3_create_function_v2(
               db, "plicora_prefix", 2, flags, nullptr, prefixFunction, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_collation_v2(db, "PLICORA", SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK
        && sqlite3_create_collation_v2(db, "PLICORA_NOCASE", SQLITE_UTF8, nullptr, collateNoCase, nullptr)
        == SQLITE_OK;
}

int plicoraCompare(QStringView a, QStringView b)
{
    // "sì" and "SIA" are settled here by length, before the accent counts; "si" and "sì" tie here
    // and are settled by the second level.
    if (const int order = comparePrimary(a, b))
        return order;
    if (const int order = compareSecondary(a, b))
        return order;
    return compareTertiary(a, b);
}
