/*
 * Runs one OAuth2 authorization code sign-in with PKCE through the browser. start() listens on a
 * loopback port and opens the provider's page; the browser comes back to that port, and accept,
 * read and answer carry its request from the socket to the token exchange. The verifier, state and
 * redirect address made in start() must stay unchanged until then, because the state check and the
 * exchange use them. Both an answer and the time-out end in finish(), where the first to arrive
 * counts.
 */
#include "platform/oauth/OAuthSignIn.h"

#include "platform/core/Logging.h"
#include "platform/oauth/UrlOpener.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Limit for one request, 16384 bytes. Beyond it read() aborts the connection, so a peer that never
// ends its headers cannot grow the buffer without end.
constexpr qsizetype largestRequest = 16 * 1024;

// The base64url alphabet without padding needs no escaping in a URL. 48 bytes give 64 characters,
// within the 43 to 128 that PKCE allows for a verifier; 24 bytes give 32.
QString randomText(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds the whole HTTP answer. The status is 200 for a failed sign-in too; only the title and
// text tell the outcome. The text is escaped because it can carry words taken from the request.
QByteArray page(bool done, const QString &text)
{
    const QString title = done ? QStringLiteral("Accesso riuscito") : QStringLiteral("Accesso non riuscito");
    const QString html
        = QStringLiteral("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>"
                         "Plicora - %1</title></head><body><h1>%1</h1><p>%2</p></body></html>")
              .arg(title, text.toHtmlEscaped());
    // Content-Length must count encoded bytes: "è" is one character but two bytes in UTF-8.
    const QByteArray body = html.toUtf8();
    return QByteArrayLiteral(
               "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
               "Connection: close\r\nContent-Length: ")
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

OAuthSignIn::OAuthSignIn(OAuthProvider provider, UrlOpener &browser, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_browser(browser)
    , m_listener(new QTcpServer(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish(QStringLiteral(
            "Tempo scaduto: l'accesso nel browser non è stato completato in tempo. Riprovare."));
    });
    connect(m_listener, &QTcpServer::newConnection, this, &OAuthSignIn::accept);
}

OAuthSignIn::~OAuthSignIn() = default;

bool OAuthSignIn::start(std::chrono::milliseconds timeLimit, QString *error)
{
    // Failures inside start() are told by the return value and `error` alone; finished() is not
    // emitted for them.
    const auto failed = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (const QString problem = m_provider.problem(true); !problem.isEmpty())
        return failed(problem);
    // Port 0 lets the system pick a free port, so the redirect address can be built only after
    // listen() has succeeded.
    if (!m_listener->listen(QHostAddress::LocalHost, 0))
        return failed(QStringLiteral("Impossibile aprire una porta locale per ricevere la risposta del "
                                     "browser: %1")
                          .arg(m_listener->errorString()));
    m_redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(m_listener->serverPort());
    m_verifier = randomText(48);
    m_state = randomText(24);
    // The browser carries only this hash of the verifier. The verifier itself goes out later with
    // the code, which lets the provider see that both requests come from the same client.
    const QByteArray challenge
        = QCryptographicHash::hash(m_verifier.toLatin1(), QCryptographicHash::Sha256)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrl url(m_provider.authorizeUrl);
    // Starting from the URL's own query keeps any items the configured address already has.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_provider.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri);
    if (!m_provider.scopes.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), m_provider.scopes);
    query.addQueryItem(QStringLiteral("state"), m_state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // For Google this adds access_type and prompt; empty extras add nothing.
    for (const auto &[name, value] : QUrlQuery(m_provider.authorizeExtras).queryItems())
        query.addQueryItem(name, value);
    // A '+' would read as a space on the other side.
    url.setQuery(
        query.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%2B")), QUrl::StrictMode);
    if (!m_browser.open(url)) {
        m_listener->close();
        return failed(QStringLiteral("Impossibile aprire il browser. Aprire a mano questo indirizzo:\n%1")
                          .arg(url.toString(QUrl::FullyEncoded)));
    }
    qCDebug(lcMail) << "sign-in at" << url.host() << "redirect port" << m_listener->serverPort();
    // Started only once the browser has opened, so a start() that returned false leaves no timer
    // running.
    m_timer->start(timeLimit);
    return true;
}

void OAuthSignIn::accept()
{
    // One newConnection signal can stand for several waiting connections, hence the loop. Each
    // socket deletes itself once disconnected.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void OAuthSignIn::read(QTcpSocket *socket)
{
    // A request may arrive in pieces. What has come so far is kept as a property of the socket, so
    // each connection has its own buffer, which goes away with it.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > largestRequest) {
        socket->abort();
        return;
    }
    socket->setProperty("request", request);
    // A blank line ends the headers; until it is there, the next readyRead carries on.
    if (!request.contains("\r\n\r\n"))
        return;
    // "GET /?code=...&state=... HTTP/1.1"
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words.at(0) != "GET") {
        socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The target has no host and is parsed as a relative URL: "/?code=x" gives the path "/" and
    // the query "code=x".
    answer(socket, QUrl(QString::fromLatin1(words.at(1))));
}

void OAuthSignIn::answer(QTcpSocket *socket, const QUrl &target)
{
    // A request for another path returns before m_answered is set, so an icon fetched early does
    // not use up the one answer.
    if (target.path() != QLatin1String("/") || m_answered) {
        // The browser asks for more (an icon) or comes again: nothing here.
        socket->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_answered = true; // one answer counts, even while its code is being exchanged
    const QUrlQuery query(target);
    // Values are fully decoded, so a code sent as "4%2Fab" is handed on as "4/ab".
    const auto item = [&query](const char *name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    QString error;
    // The state ties the answer to this start(). It is compared first, so that neither an error
    // nor a code belonging to another request is acted on.
    if (item("state") != m_state) {
        error = QStringLiteral("La risposta ricevuta non appartiene a questa richiesta di accesso (state "
                               "diverso): riprovare da Plicora.");
    } else if (const QString refusal = item("error"); !refusal.isEmpty()) {
        const QString detail = item("error_description").left(300);
        if (refusal == QLatin1String("access_denied"))
            error = QStringLiteral("Accesso negato: il consenso non è stato dato.");
        else if (refusal == QLatin1String("unauthorized_client")
            || refusal == QLatin1String("invalid_client"))
            error = QStringLiteral(
                "%1 non riconosce l'applicazione: controllare l'id applicazione (client id).")
                        .arg(m_provider.name);
        else
            error = QStringLiteral("%1 ha rifiutato l'accesso.").arg(m_provider.name);
        // The provider's own error word is kept after the Italian sentence, with its description
        // if there is one: " (access_denied)" or " (access_denied: ...)". The description was cut
        // to 300 characters above.
        error += QStringLiteral(" (%1)").arg(
            detail.isEmpty() ? refusal : refusal + QStringLiteral(": ") + detail);
    } else if (const QString code = item("code"); code.isEmpty()) {
        error = QStringLiteral("La risposta di %1 non contiene il codice di autorizzazione.")
                    .arg(m_provider.name);
    } else {
        // The time limit is for the browser's answer; left running, it could end the sign-in in
        // the middle of the exchange.
        m_timer->stop();
        const std::optional<OAuthTokens> tokens
            = TokenEndpoint(m_provider).exchangeCode(code, m_verifier, m_redirectUri, &error);
        if (tokens)
            m_tokens = *tokens;
        else
            m_tokens = {};
    }
    // An exchange can succeed and still bring no refresh token. That counts as a failed sign-in
    // here.
    if (error.isEmpty() && m_tokens.refreshToken.isEmpty())
        error = QStringLiteral(
            "%1 non ha dato un token di rinnovo: controllare che gli ambiti chiedano l'accesso "
            "permanente (offline_access).")
                    .arg(m_provider.name);
    socket->write(page(error.isEmpty(),
        error.isEmpty() ? QStringLiteral("Plicora ha ottenuto l'accesso. Si può chiudere questa pagina e "
                                         "tornare a Plicora.")
                        : error));
    // Closes only after the pending bytes are written, whereas abort() would discard the page.
    socket->disconnectFromHost();
    finish(error);
}

void OAuthSignIn::finish(const QString &error)
{
    // The answer and the time-out can both get here; the second call changes nothing and emits no
    // second signal.
    if (m_done)
        return;
    m_done = true;
    m_error = error;
    // Also drops an access token that came without a refresh token, so an error never goes
    // together with tokens.
    if (!error.isEmpty())
        m_tokens = {};
    m_timer->stop();
    m_listener->close();
    // Emitted last, so that a connected slot finds the error and tokens final and the listener
    // closed.
    Q_EMIT finished();
}
