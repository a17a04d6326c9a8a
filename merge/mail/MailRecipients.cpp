/*
 * Splits an EMail value into distinct mailboxes and gives a verdict on the whole value.
 */
#include "merge/mail/MailRecipients.h"

#include "platform/mail/MailAddress.h"

#include <QRegularExpression>

MailRecipients MailRecipients::of(const QString &emailField)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    MailRecipients result;
    for (const QString &part : emailField.split(separators)) {
        // Only ordinary blanks are trimmed: a line break inside is an injection, not a blank.
        QString address = part;
        while (address.startsWith(QLatin1Char(' ')) || address.startsWith(QLatin1Char('\t')))
            address.remove(0, 1);
        while (address.endsWith(QLatin1Char(' ')) || address.endsWith(QLatin1Char('\t')))
            address.chop(1);
        // Doubled or trailing separators are harmless: they yield empty parts, which are skipped.
        if (address.isEmpty())
            continue;
        if (!MailAddress::isMailbox(address)) {
            // Addresses already collected are dropped as well, so an invalid result never carries
            // a partial list.
            result.verdict = Verdict::Invalid;
            result.addresses.clear();
            return result;
        }
        // Repeats are compared without letter case, and the first spelling is the one kept.
        if (!result.addresses.contains(address, Qt::CaseInsensitive))
            result.addresses.append(address);
    }
    // Reached only when no part was invalid; a value of blanks and separators alone is Missing.
    result.verdict = result.addresses.isEmpty() ? Verdict::Missing : Verdict::Valid;
    return result;
}
