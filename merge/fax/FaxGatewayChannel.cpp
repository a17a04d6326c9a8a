/*
 * Sends faxes as e-mail to a gateway. destination judges the client's number, prepare turns number
 * and PDF into a message addressed by the gateway's pattern, and handOver gives that message to
 * the transport. The message itself is built by MailChannel, so only addressing and subject are
 * particular to fax.
 */
#include "merge/fax/FaxGatewayChannel.h"

#include "merge/fax/FaxDestination.h"
#include "merge/fax/FaxNumber.h"
#include "merge/mail/MailChannel.h"
#include "merge/mail/MailTemplate.h"
#include "platform/core/Clock.h"
#include "platform/mail/MailAddress.h"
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
    // One form of the number is required, since without it every letter would go to the same
    // address.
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
    // completeBaseName drops only the last suffix: "avviso.2.odt" gives "avviso.2".
    const QString name = QFileInfo(setup.prototypePath).completeBaseName();
    // The values are normalised so that spaces around them, or capitals in the sender's address,
    // do not make another mailing. An empty subject counts as the prototype's name, so leaving it
    // out or writing that name gives the same texts.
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
    // Checked before the number is used, so a bad pattern is reported as such and not as a bad
    // address.
    if (const QString problem = patternProblem(m_setup.addressPattern); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    // Read again from the client, because the patterns may need any of the three forms and
    // destination gives out only one.
    const FaxNumber number = FaxNumber::read(letter.client.Tele2, m_setup.region);
    const QString gateway = number.fill(m_setup.addressPattern.trimmed());
    if (!MailAddress::isMailbox(gateway)) {
        *error = QStringLiteral("Indirizzo del gateway fax non valido: %1").arg(gateway);
        return {};
    }
    // The subject is filled in two passes: the number's forms here, then the client and equipment
    // markers by texts.fill below.
    const MailTemplate texts { number.fill(m_setup.subjectPattern), {}, {} };
    MailChannel::Setup from;
    from.fromName = m_setup.fromName;
    from.fromAddress = m_setup.fromAddress;
    // The message goes to the gateway's address, while the E.164 number is passed along as the
    // address to show.
    return MailChannel::parcelOf(from, { gateway }, number.e164(),
        texts.fill(m_setup.prototypePath, letter.client, letter.equipment), file, m_clock.now(), error);
}

SendOutcome FaxGatewayChannel::check()
{
    return m_transport ? m_transport->check() : SendOutcome();
}

SendOutcome FaxGatewayChannel::handOver(const Parcel &parcel)
{
    // Needs a transport, unlike check and sizeLimit, which also answer without one.
    return m_transport->send(m_setup.fromAddress, parcel.to, parcel.bytes);
}

qint64 FaxGatewayChannel::sizeLimit() const
{
    return m_transport ? m_transport->sizeLimit() : 0;
}
