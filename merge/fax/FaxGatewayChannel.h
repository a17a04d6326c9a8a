#pragma once

#include "merge/delivery/Channel.h"
#include "merge/delivery/Mailing.h"

#include <memory>

class Clock;
class MailTransport;

// Letters by fax through an e-mail-to-fax gateway: each letter's PDF
// attached to one message to the address the gateway's pattern makes of the
// client's fax number (Tele2, see FaxNumber), for example
// "{cifre}@fax.esempio.it" -> "390832123456@fax.esempio.it"; the subject
// pattern takes the number's forms and the prototype's markers. The journal
// and the report show the number in E.164 form.
class FaxGatewayChannel : public Channel
{
public:
    struct Setup
    {
        QString prototypePath;
        QString addressPattern;
        QString subjectPattern; // empty: the prototype's name
        QString region = QStringLiteral("IT");
        QString fromName;
        QString fromAddress;
    };

    // `transport` is null for a dry run.
    FaxGatewayChannel(Setup setup, std::unique_ptr<MailTransport> transport, const Clock &clock);
    ~FaxGatewayChannel() override;

    // Why `pattern` makes no gateway address for each number (no "@", none
    // of {e164}, {cifre}, {nazionale}), in Italian; empty when it does.
    static QString patternProblem(const QString &pattern);

    // The mailing: the prototype, the gateway's patterns and the sender.
    static Mailing mailing(const Setup &setup);

    Destination destination(const Recipient &letter, QString *address) const override;
    QString stateOf(Destination destination) const override;
    Parcel prepare(const Recipient &letter, const QByteArray &file, QString *error) override;
    SendOutcome check() override;
    SendOutcome handOver(const Parcel &parcel) override;
    qint64 sizeLimit() const override;
    QString dryRunSuffix() const override { return QStringLiteral("eml"); }

private:
    Setup m_setup;
    std::unique_ptr<MailTransport> m_transport;
    const Clock &m_clock;
};
