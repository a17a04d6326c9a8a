/*
 * Checks mail addresses and takes apart the text of one mailbox, with or without a display name.
 * toAscii() holds the address rules: it splits at the '@', tests the local part, turns the domain
 * into ASCII and answers with an empty string when a rule is broken. isMailbox() asks only whether
 * that result is empty, and parseMailbox() applies it to the address it finds. No domain is looked
 * up, so a valid address may still not exist.
 */
#include "platform/mail/MailAddress.h"

#include <QStringList>
#include <QUrl>

namespace {

// The limits apply to the ASCII form, so a domain in another script is measured after its
// conversion, which may lengthen it.
constexpr int maxAddress = 254;
constexpr int maxLocalPart = 64;
constexpr int maxLabel = 63;

bool isAtomCharacter(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+/=?^_`{|}~-");
    // isLetterOrNumber() is true for letters of every script, hence the ASCII test beside it.
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || specials.contains(c));
}

bool isDotAtom(const QString &text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.'))
        || text.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && !isAtomCharacter(c))
            return false;
    }
    return true;
}

// A quoted local part of atom characters, dots and blanks: what people
// have, and nothing a careless parser on the way could split.
bool isQuotedLocalPart(const QString &text)
{
    // Three characters are the least: two quotes and something between them. Backslashes, inner
    // quotes and '@' are refused below, so no escape ever needs undoing.
    if (text.size() < 3 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return false;
    for (const QChar c : QStringView(text).mid(1, text.size() - 2)) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' ') && !isAtomCharacter(c))
            return false;
    }
    return true;
}

bool isHostName(const QString &text)
{
    const QStringList labels = text.split(QLatin1Char('.'));
    // A single label such as localhost is refused; a trailing dot fails further down, as it leaves
    // an empty last label.
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > maxLabel || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
        }
    }
    // A top-level domain is never all digits: "a@1.2" is a typo, not a host.
    bool digitsOnly = true;
    for (const QChar c : labels.last())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

// The domain's ASCII form, or empty when it is no host name.
QString asciiDomain(const QString &domain)
{
    bool ascii = true;
    for (const QChar c : domain) {
        ascii = ascii && c.unicode() < 0x80;
        if (c != QLatin1Char('.') && c != QLatin1Char('-') && !c.isLetterOrNumber() && !c.isMark())
            return {};
    }
    // An ASCII domain keeps its case; any other is compared with the lower-cased input because the
    // conversion folds case. IgnoreIDNWhitelist decodes under every top-level domain: without it
    // some would stay in their xn-- form and fail the comparison.
    const QString ace = ascii ? domain : QString::fromLatin1(QUrl::toAce(domain));
    // IDNA maps some characters to others (a full-width dot to a dot):
    // the domain must read back as written, or it would name another host.
    if (ace.isEmpty()
        || (!ascii && QUrl::fromAce(ace.toLatin1(), QUrl::IgnoreIDNWhitelist) != domain.toLower()))
        return {};
    return isHostName(ace) ? ace : QString();
}

bool isControl(QChar c)
{
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// RFC 5322 display name: atoms (with dots, as mail programs write
// "A. Rossi") and quoted strings, any script. The words joined by one blank.
std::optional<QString> displayName(const QString &text)
{
    // An empty name is a valid result, nullopt means a malformed one. "Ufficio, Roma" sede gives
    // Ufficio, Roma sede: the comma passes only inside quotes.
    static const QString notInAtom = QStringLiteral("\"(),:;<>@[\\]");
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        QString word;
        if (c == QLatin1Char('"')) {
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                const QChar q = text.at(i);
                // The character after a backslash is taken as it is, so \" does not close the
                // string; a backslash ending the text leaves the string unclosed, and so refused.
                if (q == QLatin1Char('\\') && i + 1 < text.size()) {
                    word.append(text.at(++i));
                } else if (q == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word.append(q);
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            for (; i < text.size(); ++i) {
                const QChar a = text.at(i);
                if (a == QLatin1Char(' ') || a == QLatin1Char('\t') || a == QLatin1Char('"'))
                    break;
                if (notInAtom.contains(a))
                    return std::nullopt;
                word.append(a);
            }
        }
        words.append(word);
    }
    return words.join(QLatin1Char(' ')).trimmed();
}

} // namespace

bool MailAddress::isMailbox(const QString &address)
{
    return !toAscii(address).isEmpty();
}

QString MailAddress::toAscii(const QString &address)
{
    if (address.count(QLatin1Char('@')) != 1)
        return {};
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QString local = address.left(at);
    if (local.size() > maxLocalPart || !(isDotAtom(local) || isQuotedLocalPart(local)))
        return {};
    const QString domain = asciiDomain(address.mid(at + 1));
    if (domain.isEmpty() || local.size() + 1 + domain.size() > maxAddress)
        return {};
    return local + QLatin1Char('@') + domain;
}

// Takes what follows the last '@', unchecked and as written; empty when there is no '@'.
QString MailAddress::domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.mid(at + 1);
}

std::optional<Mailbox> MailAddress::parseMailbox(const QString &text)
{
    // Tested before trimming, which would otherwise hide a line break at either end.
    for (const QChar c : text) {
        if (isControl(c))
            return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    // Brackets outside quoted strings: none (a bare address), or one pair closing the text.
    qsizetype open = -1;
    int opens = 0;
    int closes = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // Skips an escaped character inside quotes, so that \" does not flip `quoted` and let a
        // bracket in the name count.
        if (quoted && c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('<')) {
            open = i;
            ++opens;
        } else if (!quoted && c == QLatin1Char('>')) {
            ++closes;
        }
    }
    if (opens == 0 && closes == 0) {
        if (!isMailbox(trimmed))
            return std::nullopt;
        // The address stays as written; its ASCII form needs a call to toAscii().
        return Mailbox { {}, trimmed };
    }
    if (quoted || opens != 1 || closes != 1 || !trimmed.endsWith(QLatin1Char('>')))
        return std::nullopt;
    // With 20 characters and '<' at 12, mid(13, 6) takes the six between the brackets. The checks
    // above put the only '>' last, so the length is never negative.
    const QString address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    const std::optional<QString> name = displayName(trimmed.left(open));
    if (!name || !isMailbox(address))
        return std::nullopt;
    return Mailbox { *name, address };
}
