/*
 * Trades an authorization code or a refresh token for tokens with a single form-encoded POST to
 * the provider's token URL. The two public calls only pick the fields of their grant; post() adds
 * the client's identity, sends, waits in a local event loop and reads the JSON answer. Its
 * failures leave through one lambda that fills `error` and returns nullopt. Nothing but the
 * provider's settings is kept between calls.
 */
#include "platform/oauth/TokenEndpoint.h"

#include "platform/core/Logging.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int answerWaitMs = 30000;

// The provider's reason in words a user acts on, its code in brackets.
QString refusalText(const QString &provider, const QString &code, const QString &description)
{
    // The two client codes share a text since both point at the client id rather than at the
    // user's login.
    QString cause;
    if (code == QLatin1String("invalid_grant"))
        cause = QStringLiteral("%1 non riconosce più l'accesso (scaduto o revocato): accedere di nuovo da "
                               "Impostazioni posta")
                    .arg(provider);
    else if (code == QLatin1String("invalid_client") || code == QLatin1String("unauthorized_client"))
        cause = QStringLiteral("%1 non riconosce l'applicazione: controllare l'id applicazione (client id)")
                    .arg(provider);
    else
        cause = QStringLiteral("%1 ha rifiutato la richiesta del token").arg(provider);
    const QString detail = description.isEmpty() ? code : QStringLiteral("%1: %2").arg(code, description);
    // Both texts go in with one arg() call, so a "%1" inside the provider's description is left as
    // it is. Cut at 300 characters because the provider decides its length.
    return detail.isEmpty() ? cause : QStringLiteral("%1 (%2)").arg(cause, detail.left(300));
}

} // namespace

TokenEndpoint::TokenEndpoint(OAuthProvider provider)
    : m_provider(std::move(provider))
{
}

std::optional<OAuthTokens> TokenEndpoint::exchangeCode(
    const QString &code, const QString &verifier, const QString &redirectUri, QString *error) const
{
    // The empty refresh token tells post() that there is none to fall back on, and keeps `scope`
    // out of this request.
    return post({ { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
                    { QStringLiteral("code"), code }, { QStringLiteral("code_verifier"), verifier },
                    { QStringLiteral("redirect_uri"), redirectUri } },
        {}, error);
}

std::optional<OAuthTokens> TokenEndpoint::refresh(const QString &refreshToken, QString *error) const
{
    // Passed twice: once as a form field, once as the value to keep when the answer brings no new
    // one.
    return post({ { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
                    { QStringLiteral("refresh_token"), refreshToken } },
        refreshToken, error);
}

std::optional<OAuthTokens> TokenEndpoint::post(
    const QList<QPair<QString, QString>> &fields, const QString &refreshToken, QString *error) const
{
    const auto failed = [error](const QString &text) -> std::optional<OAuthTokens> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // Checked before any network object exists: an unusable provider is never contacted.
    if (const QString problem = m_provider.problem(false); !problem.isEmpty())
        return failed(problem);

    // application/x-www-form-urlencoded, every byte outside the unreserved
    // ones escaped (a '+' in a token must not become a space).
    QList<QPair<QString, QString>> all = fields;
    all.append({ QStringLiteral("client_id"), m_provider.clientId });
    if (!m_provider.clientSecret.isEmpty())
        all.append({ QStringLiteral("client_secret"), m_provider.clientSecret });
    if (!m_provider.scopes.isEmpty() && !refreshToken.isEmpty())
        all.append({ QStringLiteral("scope"), m_provider.scopes });
    QByteArray form;
    for (const auto &[name, value] : std::as_const(all)) {
        if (!form.isEmpty())
            form.append('&');
        // Only the separators stay bare, so a value such as "a&b=c" travels as "a%26b%3Dc" and
        // cannot split into further fields.
        form.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    }

    // Declared before `owned`, hence destroyed after it: the reply is this manager's child and
    // must be deleted first, or it would be deleted twice.
    QNetworkAccessManager network;
    // Never to anywhere else than the endpoint itself.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request { QUrl(m_provider.tokenUrl) };
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // On a stalled transfer Qt aborts the reply, which still emits finished(): that is what ends
    // the loop below when no answer comes.
    request.setTransferTimeout(answerWaitMs);
    QNetworkReply *reply = network.post(request, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so waiting for a reply already finished would never
    // end.
    if (!reply->isFinished())
        loop.exec();
    const std::unique_ptr<QNetworkReply> owned(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // Host and status only: the body may carry tokens.
    qCDebug(lcMail) << "token endpoint" << QUrl(m_provider.tokenUrl).host() << "HTTP" << status;
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // Qt reports HTTP 4xx and 5xx as errors too. Status 0 means no HTTP answer came at all; the
    // others go on, so that the provider's own reason is read.
    if (reply->error() != QNetworkReply::NoError && status == 0)
        return failed(QStringLiteral("%1 non raggiungibile (%2)").arg(m_provider.name, reply->errorString()));
    // An `error` in the body counts even with status 200. A body that is not a JSON object gives
    // empty strings here, so a 503 with an HTML page is reported as "HTTP 503"; a redirect, not
    // followed, ends here as well.
    if (const QString code = answer.value(QLatin1String("error")).toString();
        !code.isEmpty() || status != 200)
        return failed(
            refusalText(m_provider.name, code.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code,
                answer.value(QLatin1String("error_description")).toString()));
    OAuthTokens tokens;
    tokens.accessToken = answer.value(QLatin1String("access_token")).toString();
    if (tokens.accessToken.isEmpty())
        return failed(
            QStringLiteral("La risposta di %1 non contiene un token di accesso").arg(m_provider.name));
    // With the old token as default, OAuthTokenSource finds both equal and sees no rotation.
    tokens.refreshToken = answer.value(QLatin1String("refresh_token")).toString(refreshToken);
    // Through QVariant, 3600 and "3600" both read as 3600. Missing or unreadable gives 0 and
    // leaves `expiresAt` invalid, which OAuthTokenSource does not treat as expiring.
    const qint64 seconds = answer.value(QLatin1String("expires_in")).toVariant().toLongLong();
    if (seconds > 0)
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(seconds);
    return tokens;
}
