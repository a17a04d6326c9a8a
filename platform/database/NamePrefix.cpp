/*
 * Checks whether a name begins with some typed letters. The constructor folds the typed text once
 * into m_letters; both matchers then walk the name, folding it the same way, and stop at the first
 * difference or when the stored letters run out.
 */
#include "platform/database/NamePrefix.h"

#include "platform/database/LetterFolding.h"

#include <QString>

using namespace LetterFolding;

namespace {

bool isSkipped(char16_t c)
{
    return isApostrophe(c) || isCombiningMark(c);
}

} // namespace

NamePrefix::NamePrefix(QStringView typed)
{
    m_letters.reserve(size_t(typed.size()));
    for (const QChar ch : typed) {
        if (!isSkipped(ch.unicode()))
            m_letters.push_back(baseLetter(ch.unicode()));
    }
}

bool NamePrefix::matches(QStringView name) const
{
    size_t matched = 0;
    for (const QChar ch : name) {
        if (matched == m_letters.size())
            return true;
        if (isSkipped(ch.unicode()))
            continue;
        if (baseLetter(ch.unicode()) != m_letters[matched])
            return false;
        ++matched;
    }
    // The name has ended: it matches only if that used up the stored letters, as with an empty
    // prefix.
    return matched == m_letters.size();
}

bool NamePrefix::matchesUtf8(const char *name, qsizetype size) const
{
    size_t matched = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (matched == m_letters.size())
            return true;
        const auto byte = static_cast<unsigned char>(name[i]);
        // A non-ASCII letter takes several bytes, so the match starts again on the whole converted
        // name.
        if (byte >= 0x80)
            return matches(QString::fromUtf8(name, size));
        if (isApostrophe(byte))
            continue;
        if (baseLetter(byte) != m_letters[matched])
            return false;
        ++matched;
    }
    return matched == m_letters.size();
}
