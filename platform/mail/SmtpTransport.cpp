/*
 * Fits CurlSession to the mail interfaces: each object owns one session, for SMTP or for IMAP, and
 * passes its calls straight on, so the outcomes are the session's own.
 */
#include "platform/mail/SmtpTransport.h"

#include "platform/mail/CurlSession.h"

SmtpTransport::SmtpTransport(const MailServer &server)
    : m_session(std::make_unique<CurlSession>(server, CurlSession::Protocol::Smtp))
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete CurlSession to
// delete it.
SmtpTransport::~SmtpTransport() = default;

SendOutcome SmtpTransport::send(
    const QString &sender, const QStringList &recipients, const QByteArray &message)
{
    return m_session->upload(message, sender, recipients);
}

SendOutcome SmtpTransport::check()
{
    return m_session->connectOnly();
}

qint64 SmtpTransport::sizeLimit() const
{
    return m_session->sizeLimit();
}

ImapSentFolder::ImapSentFolder(const MailServer &server)
    : m_session(std::make_unique<CurlSession>(server, CurlSession::Protocol::Imap))
{
}

ImapSentFolder::~ImapSentFolder() = default;

SendOutcome ImapSentFolder::append(const QByteArray &message)
{
    return m_session->upload(message);
}
