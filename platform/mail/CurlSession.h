#pragma once

#include "platform/mail/MailServer.h"
#include "platform/mail/SendOutcome.h"

#include <QByteArray>
#include <QStringList>

typedef void CURL;

// One libcurl handle set up for a mail server, kept by SmtpTransport and
// ImapSentFolder (libcurl stays inside this library). The handle keeps its
// connection between transfers. Server replies are kept for the outcome;
// of what the program sends only the verb of its SMTP commands is looked
// at (EHLO, MAIL, RCPT, DATA: which answer belongs to which stage), never
// the rest, and never the login.
class CurlSession
{
public:
    enum class Protocol
    {
        Smtp,
        Imap
    };

    CurlSession(const MailServer &server, Protocol protocol);
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    // Why the settings cannot be used (scheme, plain text to a remote
    // host), or empty.
    const QString &refusal() const { return m_refusal; }

    // Uploads `data` as the message; for SMTP from `sender` to
    // `recipients`, for IMAP as an APPEND to the URL's folder.
    SendOutcome upload(
        const QByteArray &data, const QString &sender = {}, const QStringList &recipients = {});

    // Connects, negotiates TLS and logs in.
    SendOutcome connectOnly();

    // The SIZE the SMTP server announced on the last connection opened, or 0.
    qint64 sizeLimit() const { return m_sizeLimit; }

    // A conversation of the caller's own after the login, for the IMAP
    // commands libcurl does not speak (EXAMINE, FETCH of BODY.PEEK[]):
    // connects, negotiates TLS and logs in as connectOnly() does, and keeps
    // the connection. sendRaw() writes all of `bytes`; receiveRaw() appends
    // what has arrived, at least one byte. Both give up, false, when the
    // connection fails or nothing moves for `waitMs`.
    SendOutcome openRaw();
    bool sendRaw(const QByteArray &bytes, int waitMs);
    bool receiveRaw(QByteArray &into, int waitMs);

private:
    // Where the SMTP exchange stands, told by the commands curl sends.
    enum class Stage
    {
        Opening, // greeting, EHLO, STARTTLS, AUTH
        MailFrom,
        RcptTo,
        Data,
    };

    void configure(CURL *handle);
    void clearExchange();
    void readLine(const QByteArray &line);
    void readCommand(const char *data, size_t size);
    SendOutcome perform(CURL *handle);
    // perform(), logging in with the server's token when it has one, and
    // once more with a renewed token when the server refused that one.
    SendOutcome performLoggedIn(CURL *handle);
    SendOutcome classify(int curlCode);
    static int onDebug(CURL *, int type, char *data, size_t size, void *self);
    static size_t onRead(char *buffer, size_t size, size_t count, void *self);
    bool waitForSocket(bool writing, int waitMs);

    MailServer m_server;
    Protocol m_protocol;
    QString m_refusal;
    bool m_requireTls = true;
    CURL *m_handle = nullptr;
    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    QStringList m_recipients; // as the caller gave them, in RCPT order
    QByteArray m_pendingReply;
    QString m_reply; // the last line
    QString m_refusalReply; // the first refusal of the message (not of one recipient), if any
    int m_code = 0;
    Stage m_stage = Stage::Opening;
    qsizetype m_rcpt = -1; // the recipient whose RCPT was sent last
    qsizetype m_refusedRcpt = -1; // the recipient refused last
    QList<SendOutcome::Refusal> m_refusedRecipients;
    bool m_allRead = false; // curl has taken every byte of the message
    bool m_repliedAfterData = false; // and the server said something after that
    qint64 m_sizeLimit = 0;
    bool m_timedOut = false;
    char m_errorText[256] = {};
    QByteArray m_bearer; // the access token of the login under way, if any
};
