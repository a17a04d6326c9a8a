#pragma once

#include "platform/mail/AccessTokenSource.h"
#include "platform/oauth/TokenEndpoint.h"

#include <QString>
#include <functional>
#include <mutex>

// The access token of one OAuth2 login, got from its refresh token at the
// provider's token endpoint when there is none yet, when it is about to
// expire, and once more when a server refused it. A refresh token the
// provider rotates is handed to `keepRotated` (to go back where it came
// from) and used from then on. Safe to use from several threads at once.
class OAuthTokenSource : public AccessTokenSource
{
public:
    using Keeper = std::function<void(const QString &refreshToken)>;

    OAuthTokenSource(OAuthProvider provider, QString refreshToken, Keeper keepRotated);

    // Starts with tokens just got (at sign-in), so that no refresh is needed.
    void setTokens(const OAuthTokens &tokens);

    std::optional<QString> token(QString *error) override;
    std::optional<QString> renewed(const QString &refused, QString *error) override;

private:
    // With m_lock held; a refresh token the provider rotated goes to `rotatedToken`.
    bool refreshLocked(QString *error, QString *rotatedToken);
    void keep(const QString &rotated);

    OAuthProvider m_provider;
    Keeper m_keepRotated;
    std::mutex m_lock;
    OAuthTokens m_tokens;
};
