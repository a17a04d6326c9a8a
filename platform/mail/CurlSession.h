#pragma once

#include "platform/mail/MailServer.h"
#include "platform/mail/SendOutcome.h"

#include <QByteArray>
#include <QStringList>

typedef void CURL;

// One libcurl handle set up for a mail server, kept by SmtpTransport and
// ImapSentFolder (libcurl stays inside this library). The handle keeps its
// connection between transfers. Server replies are kept for the outcome;
// what the program sends (the login among it) is never looked at.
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

private:
    void configure(CURL *handle);
    SendOutcome perform(CURL *handle);
    SendOutcome classify(CURL *handle);
    static int onDebug(CURL *, int type, char *data, size_t size, void *self);
    static size_t onRead(char *buffer, size_t size, size_t count, void *self);

    MailServer m_server;
    Protocol m_protocol;
    QString m_refusal;
    bool m_requireTls = true;
    CURL *m_handle = nullptr;
    QByteArray m_upload;
    qsizetype m_uploaded = 0;
    QByteArray m_pendingReply;
    QString m_reply; // the last line
    QString m_refusalReply; // the first refusal, if any
    int m_code = 0;
    bool m_timedOut = false;
    char m_errorText[256] = {};
};
