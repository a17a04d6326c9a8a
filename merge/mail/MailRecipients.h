#pragma once

#include <QString>
#include <QStringList>

// The mailboxes of a client's EMail value: several separated by ";" or ",",
// blanks around each ignored. One part that is no mailbox (see
// MailAddress::isMailbox) makes the whole value invalid, so a crafted value
// never becomes an extra recipient.
struct MailRecipients
{
    enum class Verdict
    {
        Valid,
        Missing,
        Invalid
    };

    Verdict verdict = Verdict::Missing;
    QStringList addresses; // when Valid, without repeats

    static MailRecipients of(const QString &emailField);
};
