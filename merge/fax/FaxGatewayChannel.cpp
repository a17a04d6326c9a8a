#include "merge/fax/FaxGatewayChannel.h"

#include "merge/fax/FaxDestination.h"
#include "merge/fax/FaxNumber.h"
#include "merge/mail/MailTemplate.h"
#include "platform/core/Clock.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailTransport.h"

#include <QFileInfo>

FaxGatewayChannel::FaxGatewayChannel(
    Setup setup, std::unique_ptr<MailTransport> transport, const Clock &clock)
    : m_setup(std::move(setup))
    , m_transport(std::move(transport))
    , m_clock(clock)
{
}

FaxGatewayChannel::~FaxGatewayChannel() = default;

QString FaxGatewayChannel::patternProblem(const QString &pattern)
{
    const bool hasNumber = pattern.contains(QLatin1String("{e164}"))
        || pattern.contains(QLatin1String("{cifre}")) || pattern.contains(QLatin1String("{nazionale}"));
    if (!hasNumber || !pattern.contains(QLatin1Char('@')))
        return QStringLiteral("Modello dell'indirizzo del gateway fax non valido: \"%1\" (serve un indirizzo "
                              "con {e164}, {cifre} o {nazionale}, per esempio {cifre}@fax.esempio.it)")
            .arg(pattern);
    return {};
}

Mailing FaxGatewayChannel::mailing(const Setup &setup)
{
    const QString name = QFileInfo(setup.prototypePath).completeBaseName();
    return Mailing::of(QStringLiteral("fax"), setup.prototypePath,
        { setup.addressPattern.trimmed(), setup.subjectPattern.isEmpty() ? name : setup.subjectPattern,
            setup.fromName.trimmed(), setup.fromAddress.trimmed().toLower() });
}

Channel::Destination FaxGatewayChannel::destination(const Recipient &letter, QString *address) const
{
    return FaxDestination::of(letter, m_setup.region, address);
}

QString FaxGatewayChannel::stateOf(Destination destination) const
{
    return FaxDestination::stateOf(destination);
}

Channel::Parcel FaxGatewayChannel::prepare(const Recipient &letter, const QByteArray &file, QString *error)
{
    if (const QString problem = patternProblem(m_setup.addressPattern); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    const FaxNumber number = FaxNumber::read(letter.client.Tele2, m_setup.region);
    const QString gateway = number.fill(m_setup.addressPattern.trimmed());
    if (!MailAddress::isMailbox(gateway)) {
        *error = QStringLiteral("Indirizzo del gateway fax non valido: %1").arg(gateway);
        return {};
    }
    const MailTemplate texts { number.fill(m_setup.subjectPattern), {}, {} };
    const MailTemplate::Filled filled = texts.fill(m_setup.prototypePath, letter.client, letter.equipment);
    MailMessage::Content content;
    content.fromName = m_setup.fromName;
    content.fromAddress = m_setup.fromAddress;
    content.to = { gateway };
    content.subject = filled.subject;
    content.body = filled.body;
    content.attachmentName = filled.attachmentName;
    content.attachment = file;
    content.date = m_clock.now();
    const MailMessage message = MailMessage::build(content, error);
    if (!message.isValid())
        return {};
    return { number.e164(), { gateway }, message.messageId(), message.bytes() };
}

SendOutcome FaxGatewayChannel::check()
{
    return m_transport ? m_transport->check() : SendOutcome();
}

SendOutcome FaxGatewayChannel::handOver(const Parcel &parcel)
{
    return m_transport->send(m_setup.fromAddress, parcel.to, parcel.bytes);
}

qint64 FaxGatewayChannel::sizeLimit() const
{
    return m_transport ? m_transport->sizeLimit() : 0;
}
