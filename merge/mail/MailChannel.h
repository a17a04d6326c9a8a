#pragma once

#include "merge/delivery/Channel.h"
#include "merge/delivery/Mailing.h"
#include "merge/mail/MailTemplate.h"

#include <QDateTime>
#include <memory>

class Clock;
class MailTransport;
class SentFolder;

// Letters by e-mail: each letter's PDF attached to one message to the
// client's addresses (its EMail value), from the sender, with the mailing's
// texts filled for the letter; handed to the SMTP server, with a copy in the
// Sent folder when there is one.
class MailChannel : public Channel
{
public:
    struct Setup
    {
        QString prototypePath;
        MailTemplate texts;
        QString fromName;
        QString fromAddress;
        QString replyTo; // empty: none
    };

    // `transport` is null for a dry run, `sentFolder` without a Sent copy.
    MailChannel(Setup setup, std::unique_ptr<MailTransport> transport, std::unique_ptr<SentFolder> sentFolder,
        const Clock &clock);
    ~MailChannel() override;

    // The mailing these settings make: the prototype, and the texts as the
    // clients read them (an empty subject or attachment name is the
    // prototype's name), and the sender.
    static Mailing mailing(const Setup &setup);

    // The parcel of one letter: a message from the sender in `from` (its
    // texts aside) to `to`, with `texts` filled for the letter and its file
    // attached. An empty parcel, with the reason in `error`, when an address
    // is no mailbox. `address` is what the journal shows.
    static Parcel parcelOf(const Setup &from, const QStringList &to, const QString &address,
        const MailTemplate::Filled &texts, const QByteArray &file, const QDateTime &date, QString *error);

    Destination destination(const Recipient &letter, QString *address) const override;
    Parcel prepare(const Recipient &letter, const QByteArray &file, QString *error) override;
    SendOutcome check() override;
    SendOutcome handOver(const Parcel &parcel) override;
    QString keepCopy(const Parcel &parcel) override;
    qint64 sizeLimit() const override;
    QString dryRunSuffix() const override { return QStringLiteral("eml"); }

private:
    Setup m_setup;
    std::unique_ptr<MailTransport> m_transport;
    std::unique_ptr<SentFolder> m_sentFolder;
    const Clock &m_clock;
};
