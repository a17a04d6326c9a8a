#pragma once

#include "archive/core/Recipient.h"
#include "merge/mail/MailRecipients.h"
#include "merge/mail/MailTemplate.h"

#include <QList>
#include <QString>

// What the message of one letter will be, as "Invio per e-mail" shows it
// before anything is sent, and how many letters can go by mail at all.
namespace MailPreview {

struct Message
{
    QString clientName;
    QString to; // the mailboxes as sent, or why there are none
    QString subject;
    QString body;
    QString attachmentName;
    MailRecipients::Verdict verdict = MailRecipients::Verdict::Missing;
};

// `letter` holds the client row and equipment it is filled with.
Message of(const QString &prototypePath, const MailTemplate &texts, const Recipient &letter);

struct Counts
{
    qsizetype withAddress = 0; // "con indirizzo"
    qsizetype noAddress = 0; // "senza indirizzo"
    qsizetype invalidAddress = 0; // "indirizzo non valido"
};

Counts count(const QList<Recipient> &filled);

// "con indirizzo 3, senza indirizzo 1, indirizzo non valido 0"
QString countsText(const Counts &counts);

} // namespace MailPreview
