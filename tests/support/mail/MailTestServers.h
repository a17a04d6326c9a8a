#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Real mail servers for the tests, each in a folder of its own on a free
// port of 127.0.0.1, ended with the object. start() returns false with the
// reason in `error` when the server cannot run here (the test then skips).

// A throwaway certificate for 127.0.0.1 and localhost, made with openssl.
struct TestCertificate
{
    QString certificate;
    QString key;
    static bool make(const QString &folder, TestCertificate &made, QString &error);
};

// tests/support/mail/smtp_server.py (aiosmtpd).
class SmtpTestServer
{
public:
    enum class Security
    {
        Plain,
        StartTls,
        Tls
    };
    struct Options
    {
        Security security = Security::StartTls;
        TestCertificate certificate;
        QString user; // empty: no AUTH
        QString password;
        QMap<QString, QStringList> replies; // recipient -> RCPT replies, one per attempt
        double delaySeconds = 0;
        // The first this many messages are read whole (the final dot too)
        // and kept as received; then the connection breaks off without an
        // answer, as when a line dies right after the message went.
        int hangUpAfterData = 0;
        // Not empty: the answer to every MAIL FROM once `mailReplyAfter`
        // messages were accepted ("421 4.3.2 ..." also closes the connection).
        QString mailReply;
        int mailReplyAfter = 0;
        // Not empty: the answer after the final dot instead of 250; the
        // message is not kept (a 421 also closes the connection).
        QString dataReply;
        // Not empty: every connection is greeted with this and closed.
        QString greeting;
        // Announced as SIZE in EHLO and held to; 0: no SIZE announced.
        qint64 sizeLimit = 0;
        // A process a connection, as real servers do: connections side by
        // side are served side by side. Not with replies.
        bool processPerConnection = false;
        // Not empty: the login is by OAuth2 bearer token only (XOAUTH2,
        // OAUTHBEARER), checked against this tokens.json of an
        // OAuthTestServer (OAuthTestServer::tokensFile); `user` is whom the
        // tokens must be for, `password` is not used.
        QString oauthTokens;
        // Not empty: the server is also a PEC provider, writing into this
        // Maildir (the sender's, ImapTestServer::maildir) the receipts of
        // each message it takes: acceptance, then for each recipient a
        // delivery receipt, or a failure "Casella piena" for those in
        // `fullBoxes`; for those in `unknownUsers` an ordinary bounce (RFC
        // 3464) instead, as a plain mail server sends.
        QString providerMaildir;
        QStringList fullBoxes;
        QStringList unknownUsers;
    };
    struct Received
    {
        QStringList recipients;
        QByteArray message;
    };

    ~SmtpTestServer();
    bool start(const QString &folder, const Options &options, QString &error);
    void stop();
    QString url() const; // smtp://127.0.0.1:PORT or smtps://...
    QList<Received> received() const;
    // The recipients at whose RCPT the server dropped the connection.
    QStringList dropped() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    Security m_security = Security::Plain;
    int m_port = 0;
};

// dovecot-imapd with a private configuration, plain IMAP on loopback, one
// user whose Sent folder exists.
class ImapTestServer
{
public:
    ~ImapTestServer();
    // With `introspectionUrl` (OAuthTestServer::introspectionUrl) the login
    // is by bearer token only (XOAUTH2, OAUTHBEARER), each token checked
    // there; `password` is then not used.
    bool start(const QString &folder, const QString &user, const QString &password, QString &error,
        const QString &introspectionUrl = {});
    void stop();
    QString url(const QString &mailbox) const; // imap://127.0.0.1:PORT/mailbox
    // The messages in a mailbox, as stored.
    QList<QByteArray> messages(const QString &mailbox) const;
    // The Maildir of a mailbox ("INBOX" or another folder), made when missing.
    QString maildir(const QString &mailbox) const;
    // Delivers `message` into the mailbox as a mail server does (a new file
    // in its Maildir); false when it cannot be written.
    bool put(const QString &mailbox, const QByteArray &message) const;
    // How many messages of the mailbox carry the \Seen flag, or were deleted.
    int seenOrDeleted(const QString &mailbox) const;
    // Stops (or, with `frozen` false, lets go on) the processes that serve
    // the IMAP sessions open now, as a server that stops answering.
    void freezeSessions(bool frozen) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    QString m_user;
    int m_port = 0;
};

// tests/support/mail/oauth_server.py: an OAuth2 authorization server whose
// consent is given at once (authorize redirects with a code), checking
// PKCE, the client id and the redirect URI, and rotating refresh tokens.
class OAuthTestServer
{
public:
    struct Options
    {
        QString clientId = QStringLiteral("plicora-test-app");
        QString user;
        bool deny = false; // the user refuses consent
        bool wrongState = false; // the redirect carries another state
        bool expiredFirst = false; // the first access token is expired for the mail server
        QString knownRefreshToken; // known from the start, as after an earlier sign-in
    };

    ~OAuthTestServer();
    bool start(const QString &folder, const Options &options, QString &error);
    void stop();
    QString authorizeUrl() const; // http://127.0.0.1:PORT/authorize
    QString tokenUrl() const; // http://127.0.0.1:PORT/token
    QString tokensFile() const; // for SmtpTestServer::Options::oauthTokens
    QString introspectionUrl() const; // for ImapTestServer::start
    // The grant types of the token requests so far, in order
    // ("authorization_code", "refresh_token").
    QStringList tokenRequests() const;
    // Refresh tokens refused from now on (invalid_grant).
    void revoke(const QString &refreshToken);

private:
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    int m_port = 0;
};

// Readies a mail test: a certificate in `folder`, and no desktop keyring
// (the session bus is forgotten), so passwords come as on a server. False
// with the reason in `error` (the test then skips).
bool prepareMailTests(const QString &folder, TestCertificate &certificate, QString &error);

// Starts `server` in a folder of its own under `folder`, with `certificate`
// and, unless `options` names a user, the login `user` / `password`. False
// after a warning when it cannot run here.
bool startSmtpIn(SmtpTestServer &server, const QString &folder, const TestCertificate &certificate,
    const QString &user, const QString &password, SmtpTestServer::Options options = {});
