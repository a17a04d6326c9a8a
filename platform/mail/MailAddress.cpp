#include "platform/mail/MailAddress.h"

#include <QStringList>

namespace {

constexpr int maxAddress = 254;
constexpr int maxLocalPart = 64;
constexpr int maxLabel = 63;

bool isAtomCharacter(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+/=?^_`{|}~-");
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

bool isHostName(const QString &text)
{
    const QStringList labels = text.split(QLatin1Char('.'));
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

} // namespace

bool MailAddress::isMailbox(const QString &address)
{
    if (address.size() > maxAddress || address.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QString local = address.left(at);
    return local.size() <= maxLocalPart && isDotAtom(local) && isHostName(address.mid(at + 1));
}

QString MailAddress::domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.mid(at + 1);
}

std::optional<MailAddress::Mailbox> MailAddress::parseMailbox(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (isMailbox(trimmed))
        return Mailbox { {}, trimmed };
    if (!trimmed.endsWith(QLatin1Char('>')) || trimmed.count(QLatin1Char('<')) != 1)
        return std::nullopt;
    const qsizetype open = trimmed.indexOf(QLatin1Char('<'));
    const QString address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    QString name = trimmed.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('<'))
            return std::nullopt;
    }
    if (!isMailbox(address))
        return std::nullopt;
    return Mailbox { name, address };
}
