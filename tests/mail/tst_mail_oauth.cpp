/*
 * Checks that one OAuth2 login carries a user from the browser to a sent message and a kept copy,
 * with real servers run by the test. startServers() starts a new authorization server and an SMTP
 * server that reads its token file, so a token the first gives is one the second can accept. The
 * sign-in tests drive OAuthSignIn through a browser that follows the redirects, then read its
 * error, its tokens and the page shown. The login tests skip the browser and hand OAuthTokenSource
 * a refresh token the server already knows. Most results are checked twice: by the outcome
 * returned, and by the list of token requests the server counted.
 */
#include "platform/mail/SmtpTransport.h"
#include "platform/oauth/OAuthSignIn.h"
#include "platform/oauth/OAuthTokenSource.h"
#include "tests/support/mail/FollowingBrowser.h"
#include "tests/support/mail/MailTestServers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

// One address serves as the login at the authorization server, the login at the mail servers and
// the sender. A token belongs to a user, so these have to agree.
const QString user = QStringLiteral("ufficio@officina.it");
const QString clientId = QStringLiteral("plicora-test-app");
// The empty line ends the headers, and lines end in CRLF as mail requires.
const QByteArray message = "From: ufficio@officina.it\r\nSubject: prova\r\n\r\nTesto.\r\n";

using Kind = SendOutcome::Kind;

} // namespace

// Makes the options usable as a column type in QTest::addColumn and QFETCH. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(OAuthTestServer::Options)

// The OAuth2 login against real servers: the tests' authorization server
// (PKCE, client id, redirect URI, rotation, revocation) and an SMTP server
// that takes only that server's tokens. The test is the browser.
class TestMailOAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signInThenSend_data();
    void signInThenSend();
    void signInFailures_data();
    void signInFailures();
    void refusedLogins_data();
    void refusedLogins();
    void sentCopyByToken_data();
    void sentCopyByToken();
    void plainHttpOnlyToThisMachine();

private:
    // False means a server did not start; the tests then skip instead of failing. Each call
    // replaces both servers, so URLs and lists read from the earlier ones no longer apply.
    bool startServers(const OAuthTestServer::Options &options, bool plainSmtp = false);
    // Reads the endpoints from the running server, so startServers() must have succeeded first:
    // until then m_oauth is null.
    OAuthProvider provider() const
    {
        return OAuthProvider::other(m_oauth->authorizeUrl(), m_oauth->tokenUrl(), clientId,
            QStringLiteral("https://mail.example/smtp offline_access"));
    }
    // Signs in with the test following the browser's way; the sign-in's end.
    void signIn(OAuthSignIn &flow, FollowingBrowser &browser, std::chrono::milliseconds limit);

    // Declared first and so destroyed last: the servers below, whose files lie in this folder, are
    // gone before it is removed.
    QTemporaryDir m_work;
    TestCertificate m_certificate;
    std::unique_ptr<OAuthTestServer> m_oauth;
    std::unique_ptr<SmtpTestServer> m_smtp;
    int m_number = 0;
};

void TestMailOAuth::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    // A skip in initTestCase() skips every test of the class, so a machine without the needed
    // servers gives no failures.
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
}

bool TestMailOAuth::startServers(const OAuthTestServer::Options &given, bool plainSmtp)
{
    OAuthTestServer::Options options = given;
    // Set here on a copy, so that no test has to name the user and the options of the data row
    // stay as they were.
    options.user = user;
    // Raised before use, so the first call works in oauth-1 and the next in oauth-2; no row finds
    // the tokens or the lists of an earlier one.
    const QString folder = m_work.filePath(QStringLiteral("oauth-%1").arg(++m_number));
    // The old SMTP server goes first, because it was given the token file of the authorization
    // server replaced on the next line.
    m_smtp.reset();
    m_oauth = std::make_unique<OAuthTestServer>();
    QString error;
    if (!m_oauth->start(folder, options, error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    SmtpTestServer::Options smtp;
    smtp.security = plainSmtp ? SmtpTestServer::Security::Plain : SmtpTestServer::Security::StartTls;
    smtp.user = user;
    // This file is the link between the two servers. The empty password passed below leaves the
    // token as the way to log in.
    smtp.oauthTokens = m_oauth->tokensFile();
    m_smtp = std::make_unique<SmtpTestServer>();
    return startSmtpIn(*m_smtp, folder, m_certificate, user, {}, smtp);
}

// A failing QVERIFY here returns from this function only, so a caller must ask
// QTest::currentTestFailed() before it goes on.
void TestMailOAuth::signIn(OAuthSignIn &flow, FollowingBrowser &browser, std::chrono::milliseconds limit)
{
    // The spy is there before start(), so even an end signalled at once is caught.
    QSignalSpy finished(&flow, &OAuthSignIn::finished);
    QString error;
    QVERIFY2(flow.start(limit, &error), qPrintable(error));
    // Waits ten seconds longer than the flow's own limit: with 3 s the wait is 13,000 ms. The
    // flow's timeout thus comes first and is reported as its own error, not as a failed wait.
    QVERIFY(finished.wait(int(limit.count()) + 10000));
    QCOMPARE(browser.opened().host(), QStringLiteral("127.0.0.1"));
    // The page the browser shows at the end comes just after.
    QTRY_VERIFY_WITH_TIMEOUT(!browser.page().isEmpty(), 10000);
}

// Sign in through the browser, then send with the token it gave; when the
// server finds that token expired the login renews it once and the message
// goes, and the refresh token the provider rotated is kept.
void TestMailOAuth::signInThenSend_data()
{
    QTest::addColumn<bool>("expiredFirst");
    // The grant types the server is expected to have counted, in order; a second entry is the one
    // renewal.
    QTest::addColumn<QStringList>("tokenRequests");
    QTest::newRow("fresh token") << false << QStringList { QStringLiteral("authorization_code") };
    QTest::newRow("expired at the server")
        << true << QStringList { QStringLiteral("authorization_code"), QStringLiteral("refresh_token") };
}

void TestMailOAuth::signInThenSend()
{
    QFETCH(bool, expiredFirst);
    QFETCH(QStringList, tokenRequests);
    OAuthTestServer::Options options;
    options.expiredFirst = expiredFirst;
    if (!startServers(options))
        QSKIP("the test servers cannot run here");

    FollowingBrowser browser;
    OAuthSignIn flow(provider(), browser);
    signIn(flow, browser, std::chrono::seconds(30));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(flow.succeeded(), qPrintable(flow.error()));
    QVERIFY(browser.page().contains("Accesso riuscito"));
    const QUrlQuery asked(browser.opened());
    QCOMPARE(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // The address is percent-encoded inside the query, so it is fully decoded before it is
    // compared with the plain one.
    QCOMPARE(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), flow.redirectUri());

    // Collects each refresh token the source reports as new. It is declared before the source
    // whose callback refers to it, so it lives longer.
    QStringList kept;
    auto tokens = std::make_shared<OAuthTokenSource>(
        provider(), flow.tokens().refreshToken, [&kept](const QString &token) { kept.append(token); });
    // Hands over the access token from the sign-in too. Without it the first send would have to
    // ask for one, and the fresh row would count a refresh_token request.
    tokens->setTokens(flow.tokens());
    SmtpTransport transport({ m_smtp->url(), user, {}, m_certificate.certificate, tokens });
    const SendOutcome sent = transport.send(user, { QStringLiteral("cliente@esempio.it") }, message);
    QVERIFY2(sent.accepted(), qPrintable(sent.reply));
    QCOMPARE(m_smtp->received().size(), 1);
    QCOMPARE(m_oauth->tokenRequests(), tokenRequests);
    // The callback runs for a rotated token alone: no renewal, no call. One renewal gives exactly
    // one new token, different from the first.
    QCOMPARE(kept.size(), expiredFirst ? 1 : 0);
    if (expiredFirst)
        QVERIFY(kept.first() != flow.tokens().refreshToken);
}

// Every way the browser's part fails ends in one Italian line, and no token.
void TestMailOAuth::signInFailures_data()
{
    QTest::addColumn<OAuthTestServer::Options>("options");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("page");
    OAuthTestServer::Options wrongState;
    wrongState.wrongState = true;
    QTest::newRow("wrong state") << wrongState << clientId << QStringLiteral("state diverso")
                                 << QByteArray("Accesso non riuscito");
    OAuthTestServer::Options deny;
    deny.deny = true;
    QTest::newRow("consent refused") << deny << clientId << QStringLiteral("Accesso negato")
                                     << QByteArray("Accesso non riuscito");
    // The provider keeps an unknown application on its own error page.
    QTest::newRow("unknown client id")
        << OAuthTestServer::Options {} << QStringLiteral("altra-app") << QStringLiteral("Tempo scaduto")
        << QByteArray("unknown application");
}

void TestMailOAuth::signInFailures()
{
    QFETCH(OAuthTestServer::Options, options);
    QFETCH(QString, client);
    QFETCH(QString, error);
    QFETCH(QByteArray, page);
    if (!startServers(options))
        QSKIP("the test servers cannot run here");
    FollowingBrowser browser;
    OAuthProvider asked = provider();
    // Only the client id changes; the endpoints remain those of the running server.
    asked.clientId = client;
    OAuthSignIn flow(asked, browser);
    // Short on purpose: the row with the unknown client waits the whole limit, since the browser
    // is never sent back to the flow.
    signIn(flow, browser, std::chrono::seconds(3));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!flow.succeeded());
    QVERIFY2(flow.error().contains(error), qPrintable(flow.error()));
    QVERIFY(flow.tokens().accessToken.isEmpty());
    QVERIFY2(browser.page().contains(page), browser.page().constData());
    // No code was exchanged. With a wrong state this matters most: the flow must stop before it
    // asks for a token.
    QCOMPARE(m_oauth->tokenRequests(), QStringList());
}

// A login by refresh token alone, as the batch does: a revoked refresh
// token, or a server that refuses even the renewed token, stops with a
// clear line after one renewal, and nothing is sent.
void TestMailOAuth::refusedLogins_data()
{
    QTest::addColumn<bool>("revoked");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("tokenRequests");
    // The refused renewal is expected to leave no entry in the list. In the next row there are
    // two: the source starts without an access token and asks for one, then renews it once after
    // the refusal.
    QTest::newRow("revoked refresh token") << true << QStringLiteral("accedere di nuovo") << QStringList();
    QTest::newRow("every token refused")
        << false << QStringLiteral("accesso rifiutato")
        << QStringList { QStringLiteral("refresh_token"), QStringLiteral("refresh_token") };
}

void TestMailOAuth::refusedLogins()
{
    QFETCH(bool, revoked);
    QFETCH(QString, reply);
    QFETCH(QStringList, tokenRequests);
    OAuthTestServer::Options options;
    // The server accepts this token from its start, so no browser is needed.
    options.knownRefreshToken = QStringLiteral("rinnovo-1");
    if (!startServers(options))
        QSKIP("the test servers cannot run here");
    if (revoked)
        m_oauth->revoke(options.knownRefreshToken);
    else
        m_oauth->revoke(QStringLiteral("none")); // the SMTP server below knows no token of this one
    MailServer server { m_smtp->url(), user, {}, m_certificate.certificate,
        std::make_shared<OAuthTokenSource>(provider(), options.knownRefreshToken, nullptr) };
    if (!revoked) {
        // Tokens another authorization server gave: valid there, unknown here.
        OAuthTestServer other;
        QString error;
        OAuthTestServer::Options otherOptions;
        otherOptions.user = user;
        // m_number was already raised by startServers(), so these folders are new for each row as
        // well.
        QVERIFY(other.start(m_work.filePath(QStringLiteral("other-%1").arg(m_number)), otherOptions, error));
        SmtpTestServer::Options smtp;
        smtp.user = user;
        smtp.oauthTokens = other.tokensFile();
        // Takes the place of the first SMTP server, so the count of received messages at the end
        // is about the server that was really asked. The URL in `server` must follow it.
        m_smtp = std::make_unique<SmtpTestServer>();
        QVERIFY(startSmtpIn(*m_smtp, m_work.filePath(QStringLiteral("other-smtp-%1").arg(m_number)),
            m_certificate, user, {}, smtp));
        server.url = m_smtp->url();
    }
    SmtpTransport transport(server);
    const SendOutcome sent = transport.send(user, { QStringLiteral("cliente@esempio.it") }, message);
    QCOMPARE(int(sent.kind), int(Kind::LoginRefused));
    QVERIFY(sent.stopsRun());
    QVERIFY2(sent.reply.contains(reply, Qt::CaseInsensitive), qPrintable(sent.reply));
    // The reply is shown to people, so the refresh token must not appear in it.
    QVERIFY(!sent.reply.contains(options.knownRefreshToken));
    QCOMPARE(m_oauth->tokenRequests(), tokenRequests);
    QCOMPARE(m_smtp->received().size(), 0);
}

// The same login keeps the Sent copy: dovecot asks the authorization server
// about each token; one it finds expired is renewed once.
void TestMailOAuth::sentCopyByToken_data()
{
    // The source begins with a refresh token alone, so even the fresh row needs one request; an
    // expired token adds the renewal, which makes two.
    QTest::addColumn<bool>("expiredFirst");
    QTest::addColumn<int>("tokenRequests");
    QTest::newRow("fresh token") << false << 1;
    QTest::newRow("expired at the server") << true << 2;
}

void TestMailOAuth::sentCopyByToken()
{
    QFETCH(bool, expiredFirst);
    QFETCH(int, tokenRequests);
    OAuthTestServer::Options options;
    options.expiredFirst = expiredFirst;
    options.knownRefreshToken = QStringLiteral("rinnovo-1");
    if (!startServers(options))
        QSKIP("the test servers cannot run here");
    ImapTestServer imap;
    QString error;
    if (!imap.start(m_work.filePath(QStringLiteral("imap-%1").arg(m_number)), user, {}, error,
            m_oauth->introspectionUrl()))
        QSKIP(qPrintable(error));
    // The same kind of token source as for SMTP, here with neither password nor certificate.
    ImapSentFolder sent({ imap.url(QStringLiteral("Sent")), user, {}, {},
        std::make_shared<OAuthTokenSource>(provider(), options.knownRefreshToken, nullptr) });
    const SendOutcome kept = sent.append(message);
    QVERIFY2(kept.accepted(), qPrintable(kept.reply));
    QCOMPARE(imap.messages(QStringLiteral("Sent")).size(), 1);
    QCOMPARE(m_oauth->tokenRequests().size(), tokenRequests);
}

// Endpoints are https://, or plain http:// to this machine only.
void TestMailOAuth::plainHttpOnlyToThisMachine()
{
    // An empty text means no problem. Both names of this machine are tried, the number and
    // localhost.
    QCOMPARE(OAuthProvider::other(
                 QStringLiteral("http://127.0.0.1:9/a"), QStringLiteral("http://localhost:9/t"), clientId, {})
                 .problem(true),
        QString());
    // One plain endpoint is enough to refuse the pair: here it is the token URL, in the next check
    // the authorize URL.
    QVERIFY(OAuthProvider::other(
        QStringLiteral("https://id.example.it/a"), QStringLiteral("http://id.example.it/t"), clientId, {})
                .problem(false)
                .contains(QStringLiteral("https://")));
    QVERIFY(OAuthProvider::other(
        QStringLiteral("http://id.example.it/a"), QStringLiteral("https://id.example.it/t"), clientId, {})
                .problem(true)
                .contains(QStringLiteral("https://")));
    QVERIFY(!OAuthProvider::microsoft({}, {}).problem(false).isEmpty()); // no client id of our own
    // With the first argument empty the path holds "common".
    QCOMPARE(OAuthProvider::microsoft({}, clientId).tokenUrl,
        QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
}

// Runs without a GUI but with an event loop, which the signals need. The .moc is included because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMailOAuth)
#include "tst_mail_oauth.moc"
