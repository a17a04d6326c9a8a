/*
 * Builds the settings for each kind of OAuth2 provider and checks them before use. The factory
 * functions tidy their input but do not judge it; problem() does that, passing each endpoint to
 * endpointProblem, and an empty string means no objection was found.
 */
#include "platform/oauth/OAuthProvider.h"

#include "platform/mail/LoopbackHost.h"

#include <QUrl>

namespace {

// `what` is an Italian phrase that follows "indirizzo" in the messages, such as "del token". The
// first rule broken decides the message.
QString endpointProblem(const QString &text, const QString &what)
{
    const QUrl url(text);
    if (text.trimmed().isEmpty())
        return QStringLiteral("Manca l'indirizzo %1 del provider OAuth2.").arg(what);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("Indirizzo %1 non valido: \"%2\" (atteso https://...)").arg(what, text);
    // Plain http passes for a loopback host alone, since codes and tokens would otherwise cross
    // the network unencrypted.
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return QStringLiteral(
            "L'indirizzo %1 deve iniziare con https:// (http:// solo verso questo computer): %2")
            .arg(what, text);
    // The message leaves out the address, which would show the credentials.
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return QStringLiteral("L'indirizzo %1 non può contenere utente o password").arg(what);
    return {};
}

} // namespace

OAuthProvider OAuthProvider::microsoft(const QString &tenant, const QString &clientId)
{
    // A tenant of blanks counts as empty and gives "common"; " studio " gives "studio". The
    // closing slash lets the endpoint names be appended directly.
    const QString base = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/")
                             .arg(tenant.trimmed().isEmpty() ? QStringLiteral("common") : tenant.trimmed());
    // The values follow the order of the struct's fields, so reordering those would mix them up.
    // The two empty ones are the client secret and the authorize extras.
    return { QStringLiteral("Microsoft 365"), base + QStringLiteral("authorize"),
        base + QStringLiteral("token"), clientId.trimmed(), {},
        QStringLiteral(
            "https://outlook.office.com/SMTP.Send https://outlook.office.com/IMAP.AccessAsUser.All "
            "offline_access"),
        {} };
}

OAuthProvider OAuthProvider::google(const QString &clientId, const QString &clientSecret)
{
    // Google gives a refresh token only when asked for offline access, and
    // again only with a new consent.
    return { QStringLiteral("Google"), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
        QStringLiteral("https://oauth2.googleapis.com/token"), clientId.trimmed(), clientSecret,
        QStringLiteral("https://mail.google.com/"), QStringLiteral("access_type=offline&prompt=consent") };
}

OAuthProvider OAuthProvider::other(
    const QString &authorizeUrl, const QString &tokenUrl, const QString &clientId, const QString &scopes)
{
    // Without a host in the token URL a generic name stands in, so that messages built with `name`
    // still read as sentences.
    const QString host = QUrl(tokenUrl).host();
    return { host.isEmpty() ? QStringLiteral("provider OAuth2") : host, authorizeUrl.trimmed(),
        tokenUrl.trimmed(), clientId.trimmed(), {}, scopes.simplified(), {} };
}

// Gives the first problem found, in the order client id, authorize endpoint, token endpoint.
QString OAuthProvider::problem(bool forSignIn) const
{
    if (clientId.isEmpty())
        return QStringLiteral("Manca l'id dell'applicazione (client id) registrata presso %1.").arg(name);
    if (forSignIn) {
        if (const QString authorize = endpointProblem(authorizeUrl, QStringLiteral("di autorizzazione"));
            !authorize.isEmpty())
            return authorize;
    }
    return endpointProblem(tokenUrl, QStringLiteral("del token"));
}
