#pragma once

#include "platform/mail/MailFolder.h"
#include "platform/mail/MailServer.h"

#include <memory>

class CurlSession;

// MailFolder over IMAP (imaps://host/Folder, or imap:// with STARTTLS as
// SmtpTransport), connected and logged in by libcurl, read with commands
// that change nothing: EXAMINE (the folder opened read only), UID FETCH of
// RFC822.SIZE, then of BODY.PEEK[] for the messages not too large (of the
// others BODY.PEEK[HEADER], its first 64 KiB). Each
// wait for the server is limited; a server that stops answering ends the
// read with an error, never a hang. Not for use from two threads at once.
class ImapFolder : public MailFolder
{
public:
    explicit ImapFolder(const MailServer &server);
    ~ImapFolder() override;

    bool open(quint32 *uidValidity, QString *error) override;
    bool readAfter(quint32 afterUid, qint64 largestBytes, const std::function<void(const Message &)> &take,
        QString *error) override;

    // How long one wait for the server may last.
    void setWaitMs(int waitMs) { m_waitMs = waitMs; }

private:
    // One untagged or tagged response: its text with each literal's place
    // marked, and the literals.
    struct Response
    {
        QByteArray text;
        QList<QByteArray> literals;
    };
    // Sends a command and hands each untagged response to `untagged`;
    // false with `error` set unless the server ends it with OK.
    bool command(const QByteArray &text, qint64 largestLiteral,
        const std::function<void(const Response &)> &untagged, QString *error);
    bool readResponse(Response &response, qint64 largestLiteral);
    bool fill(qsizetype bytes);

    MailServer m_server;
    std::unique_ptr<CurlSession> m_session;
    QByteArray m_buffer;
    int m_tag = 0;
    int m_waitMs = 60000;
    bool m_open = false;
};
