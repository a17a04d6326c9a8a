#pragma once

#include "platform/mail/MailServer.h"
#include "platform/mail/MailTransport.h"

#include <memory>

class CurlSession;

// MailTransport over SMTP with libcurl: smtps:// is TLS from the first byte,
// smtp:// upgrades with STARTTLS (required except towards this machine).
// Certificates are checked against the system's store plus the server's
// CA file. Not for use from two threads at once.
class SmtpTransport : public MailTransport
{
public:
    explicit SmtpTransport(const MailServer &server);
    ~SmtpTransport() override;

    SendOutcome send(
        const QString &sender, const QStringList &recipients, const QByteArray &message) override;
    SendOutcome check() override;
    qint64 sizeLimit() const override;

private:
    std::unique_ptr<CurlSession> m_session;
};

// SentFolder through IMAP APPEND (imaps://host/Folder, or imap:// with
// STARTTLS as above).
class ImapSentFolder : public SentFolder
{
public:
    explicit ImapSentFolder(const MailServer &server);
    ~ImapSentFolder() override;

    SendOutcome append(const QByteArray &message) override;

private:
    std::unique_ptr<CurlSession> m_session;
};
