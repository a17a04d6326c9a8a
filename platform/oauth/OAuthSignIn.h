#pragma once

#include "platform/oauth/OAuthProvider.h"
#include "platform/oauth/TokenEndpoint.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

class QTcpServer;
class QTcpSocket;
class QTimer;
class UrlOpener;

// Signing in to an OAuth2 provider in the user's browser: the
// authorization-code flow with PKCE (S256) and a redirect to a port of
// 127.0.0.1 chosen when it starts (RFC 8252). The answer's `state` must be
// the one sent; the code is exchanged at the token endpoint; the browser
// is told the end in an Italian page. Runs in the caller's event loop.
//
// Not QtNetworkAuth: Qt 6.4's QOAuth2AuthorizationCodeFlow reports neither a
// wrong state nor a token endpoint's refusal (a warning on stderr, no
// signal: the dialog would wait for its time limit), and answers the
// browser with a fixed English page before the code is exchanged.
class OAuthSignIn : public QObject
{
    Q_OBJECT

public:
    OAuthSignIn(OAuthProvider provider, UrlOpener &browser, QObject *parent = nullptr);
    ~OAuthSignIn() override;

    // Listens on the loopback port and opens the browser at the provider's
    // authorize page. False with the reason in `error` (no port, no
    // browser, a provider that cannot be used): finished() then never comes.
    bool start(std::chrono::milliseconds timeLimit, QString *error);

    // Once finished(): the tokens, or nothing and error() in Italian
    // (consent refused, application unknown, state wrong, time-out).
    bool succeeded() const { return m_error.isEmpty() && !m_tokens.accessToken.isEmpty(); }
    const OAuthTokens &tokens() const { return m_tokens; }
    const QString &error() const { return m_error; }

    // http://127.0.0.1:PORT/, the port chosen by start().
    const QString &redirectUri() const { return m_redirectUri; }

Q_SIGNALS:
    void finished();

private:
    void accept();
    void read(QTcpSocket *socket);
    // The browser's request for the redirect URI: its query decides the end.
    void answer(QTcpSocket *socket, const QUrl &target);
    void finish(const QString &error);

    OAuthProvider m_provider;
    UrlOpener &m_browser;
    QTcpServer *m_listener = nullptr;
    QTimer *m_timer = nullptr;
    QString m_redirectUri;
    QString m_verifier;
    QString m_state;
    OAuthTokens m_tokens;
    QString m_error;
    bool m_answered = false;
    bool m_done = false;
};
