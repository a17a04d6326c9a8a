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
    // `recipients`; a refusal of any recipient refuses the message.
    virtual SendOutcome send(const QString &sender, const QStringList &recipients, const QByteArray &message)
        = 0;

    // Connects, negotiates TLS and logs in without sending anything.
    virtual SendOutcome check() = 0;
};

// Keeps a copy of each sent message in a mailbox folder.
class SentFolder
{
public:
    virtual ~SentFolder() = default;
    virtual SendOutcome append(const QByteArray &message) = 0;
};
