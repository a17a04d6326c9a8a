/*
 * Turns a letter into a mail message and passes it to the transport, then to the Sent folder if
 * there is one. destination and prepare both parse the client's EMail value with MailRecipients,
 * so the verdict and the real recipients follow the same rules. prepare builds the finished bytes
 * through parcelOf; handOver and keepCopy use those same bytes, so the copy matches what was sent.
 */
#include "merge/mail/MailChannel.h"

#include "merge/mail/MailRecipients.h"
#include "platform/core/Clock.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailTransport.h"

#include <QFileInfo>

MailChannel::MailChannel(Setup setup, std::unique_ptr<MailTransport> transport,
    std::unique_ptr<SentFolder> sentFolder, const Clock &clock)
    : m_setup(std::move(setup))
    , m_transport(std::move(transport))
    , m_sentFolder(std::move(sentFolder))
    , m_clock(clock)
{
}

// Defined here because the header only declares MailTransport and SentFolder, and unique_ptr needs
// the complete types to delete them.
MailChannel::~MailChannel() = default;

Mailing MailChannel::mailing(const Setup &setup)
{
    const QString name = QFileInfo(setup.prototypePath).completeBaseName();
    const MailTemplate &texts = setup.texts;
    // Names and addresses are trimmed and addresses lowercased, so a change of letter case or
    // outer blanks in an address does not make a different mailing. Empty subject and attachment
    // name are replaced by the prototype's name before the comparison parts are formed.
    return Mailing::of(QStringLiteral("e-mail"), setup.prototypePath,
        { texts.subject.isEmpty() ? name : texts.subject, texts.body,
            texts.attachmentName.isEmpty() ? name : texts.attachmentName, setup.fromName.trimmed(),
            setup.fromAddress.trimmed().toLower(), setup.replyTo.trimmed().toLower() });
}

Channel::Destination MailChannel::destination(const Recipient &letter, QString *address) const
{
    const MailRecipients recipients = MailRecipients::of(letter.client.EMail);
    switch (recipients.verdict) {
    case MailRecipients::Verdict::Valid:
        *address = recipients.addresses.join(QStringLiteral(", "));
        return Destination::Ready;
    case MailRecipients::Verdict::Missing:
        *address = QString();
        return Destination::Missing;
    case MailRecipients::Verdict::Invalid:
        break;
    }
    *address = letter.client.EMail;
    // The raw field is reported instead of a parsed list, which is empty for an invalid value.
    return Destination::Invalid;
}

Channel::Parcel MailChannel::prepare(const Recipient &letter, const QByteArray &file, QString *error)
{
    const MailRecipients recipients = MailRecipients::of(letter.client.EMail);
    return parcelOf(m_setup, recipients.addresses, recipients.addresses.join(QStringLiteral(", ")),
        m_setup.texts.fill(m_setup.prototypePath, letter.client, letter.equipment), file, m_clock.now(),
        error);
}

Channel::Parcel MailChannel::parcelOf(const Setup &from, const QStringList &to, const QString &address,
    const MailTemplate::Filled &texts, const QByteArray &file, const QDateTime &date, QString *error)
{
    MailMessage::Content content;
    content.fromName = from.fromName;
    content.fromAddress = from.fromAddress;
    content.replyTo = from.replyTo;
    content.to = to;
    content.subject = texts.subject;
    content.body = texts.body;
    content.attachmentName = texts.attachmentName;
    content.attachment = file;
    content.date = date;
    const MailMessage message = MailMessage::build(content, error);
    // The empty parcel is the sign of failure; build has been given `error` for the reason.
    if (!message.isValid())
        return {};
    return { address, to, message.messageId(), message.bytes() };
}

SendOutcome MailChannel::check()
{
    // Without a transport, as in a dry run, there is nothing to ask and a default outcome is
    // returned.
    return m_transport ? m_transport->check() : SendOutcome();
}

SendOutcome MailChannel::handOver(const Parcel &parcel)
{
    // The transport is used without a null test, so a dry run must not get this far.
    return m_transport->send(m_setup.fromAddress, parcel.to, parcel.bytes);
}

QString MailChannel::keepCopy(const Parcel &parcel)
{
    if (!m_sentFolder)
        return {};
    const SendOutcome copy = m_sentFolder->append(parcel.bytes);
    if (copy.accepted())
        return {};
    // A failed copy is only reported as text; it does not alter the outcome of the message itself.
    return QStringLiteral("copia in Posta inviata non salvata: %1").arg(MailMessage::headerText(copy.reply));
}

qint64 MailChannel::sizeLimit() const
{
    return m_transport ? m_transport->sizeLimit() : 0;
}
