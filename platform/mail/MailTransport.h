#pragma once

#include "platform/mail/SendOutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Hands finished messages to a mail server. One connection serves many
// messages; it is reopened when the server has dropped it.
class MailTransport
{
public:
    virtual ~MailTransport() = default;

    // Sends `message` (CR LF lines) from `sender` to every one of
    // `recipients` (mailboxes, MailAddress::isMailbox, written to the server
    // in their ASCII form; anything else is Refused without a connection).
    // When the server refuses some recipients and takes others, the message
    // goes to those it takes and the outcome is Accepted with the refused
    // ones listed; see SendOutcome for which failures may be tried again.
    virtual SendOutcome send(const QString &sender, const QStringList &recipients, const QByteArray &message)
        = 0;

    // Connects, negotiates TLS and logs in without sending anything.
    virtual SendOutcome check() = 0;

    // The largest message in bytes the server announced (SMTP SIZE) at the
    // last check() or send() that opened a connection; 0 when it announced
    // none or nothing has connected yet.
    virtual qint64 sizeLimit() const { return 0; }
};

// Keeps a copy of each sent message in a mailbox folder.
class SentFolder
{
public:
    virtual ~SentFolder() = default;
    virtual SendOutcome append(const QByteArray &message) = 0;
};
