#pragma once

#include "platform/oauth/OAuthProvider.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What a provider's token endpoint gave. Held in memory only.
struct OAuthTokens
{
    QString accessToken;
    QString refreshToken; // a new one when the provider rotates it, else the one used
    QDateTime expiresAt; // UTC; invalid when the provider did not say
};

// The provider's token endpoint, asked over HTTPS (plain HTTP only to this
// machine, see OAuthProvider::problem). Each call waits for the answer (at
// most 30 seconds) in an event loop of its own, so it may run on any
// thread. Failures come back as nullopt with an Italian line in `error`
// that names the provider's own error code; no token is ever in it.
class TokenEndpoint
{
public:
    explicit TokenEndpoint(OAuthProvider provider);

    // The authorization code the browser brought back, with the PKCE
    // verifier and the redirect URI of the same request.
    std::optional<OAuthTokens> exchangeCode(
        const QString &code, const QString &verifier, const QString &redirectUri, QString *error) const;

    // A new access token for `refreshToken`.
    std::optional<OAuthTokens> refresh(const QString &refreshToken, QString *error) const;

private:
    std::optional<OAuthTokens> post(
        const QList<QPair<QString, QString>> &fields, const QString &refreshToken, QString *error) const;

    OAuthProvider m_provider;
};
