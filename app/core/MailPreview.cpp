/*
 * Shows what one letter's message would carry, and counts how many letters can be mailed, without
 * sending anything. Addresses are judged by MailRecipients::of in both places, so the count and
 * the single previews agree.
 */
#include "app/core/MailPreview.h"

#include "platform/mail/MailMessage.h"

MailPreview::Message MailPreview::of(
    const QString &prototypePath, const MailTemplate &texts, const Recipient &letter)
{
    const MailTemplate::Filled filled = texts.fill(prototypePath, letter.client, letter.equipment);
    const MailRecipients recipients = MailRecipients::of(letter.client.EMail);
    Message message;
    message.clientName = MailMessage::headerText(letter.client.RagioneSociale);
    message.verdict = recipients.verdict;
    // Only the To text depends on the verdict; subject, body and attachment name are filled even
    // for a letter that cannot go, so its texts can still be looked at.
    switch (recipients.verdict) {
    case MailRecipients::Verdict::Valid:
        // One EMail field may hold several mailboxes, shown here joined by commas.
        message.to = recipients.addresses.join(QStringLiteral(", "));
        break;
    case MailRecipients::Verdict::Missing:
        message.to = QStringLiteral("(senza indirizzo: la lettera non sarà inviata)");
        break;
    case MailRecipients::Verdict::Invalid:
        message.to
            = QStringLiteral("(indirizzo non valido: %1)").arg(MailMessage::headerText(letter.client.EMail));
        break;
    }
    message.subject = filled.subject;
    message.body = filled.body;
    message.attachmentName = filled.attachmentName;
    return message;
}

MailPreview::Counts MailPreview::count(const QList<Recipient> &filled)
{
    Counts counts;
    for (const Recipient &letter : filled) {
        switch (MailRecipients::of(letter.client.EMail).verdict) {
        case MailRecipients::Verdict::Valid:
            ++counts.withAddress;
            break;
        case MailRecipients::Verdict::Missing:
            ++counts.noAddress;
            break;
        case MailRecipients::Verdict::Invalid:
            ++counts.invalidAddress;
            break;
        }
    }
    return counts;
}

QString MailPreview::countsText(const Counts &counts)
{
    // Each arg call fills the lowest marker left, so the calls must keep this order.
    return QStringLiteral("con indirizzo %1, senza indirizzo %2, indirizzo non valido %3")
        .arg(counts.withAddress)
        .arg(counts.noAddress)
        .arg(counts.invalidAddress);
}
