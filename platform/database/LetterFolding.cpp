/*
 * Reduces single UTF-16 units to the form in which names are compared. baseLetter() answers from a
 * table, filled on first use, for units below 0x250 and computes the rest with the function that
 * filled it, so both routes agree.
 */
#include "platform/database/LetterFolding.h"

#include <QChar>
#include <QString>
#include <array>

namespace {

char16_t foldUncached(char16_t c)
{
    QChar ch(c);
    // A decomposition can start with a letter that decomposes again: U+1EA5 gives U+00E2, which
    // gives a, so one step would not be enough.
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

const std::array<char16_t, tableSize> &foldTable()
{
    static const std::array<char16_t, tableSize> table = [] {
        std::array<char16_t, tableSize> t {};
        for (int c = 0; c < tableSize; ++c)
            t[c] = foldUncached(char16_t(c));
        return t;
    }();
    return table;
}

} // namespace

namespace LetterFolding {

char16_t baseLetter(char16_t c)
{
    return c < tableSize ? foldTable()[c] : foldUncached(c);
}

bool isCombiningMark(char16_t c)
{
    return c >= 0x300 && QChar(c).category() == QChar::Mark_NonSpacing;
}

bool isApostrophe(char16_t c)
{
    switch (c) {
    case u'\'':
    case u'`':
    case u'\u00B4':
    case u'\u02BC':
    case u'\u2018':
    case u'\u2019':
        return true;
    default:
        return false;
    }
}

} // namespace LetterFolding
