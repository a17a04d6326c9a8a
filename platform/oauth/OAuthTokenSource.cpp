#include "platform/oauth/OAuthTokenSource.h"

#include "platform/core/Logging.h"

namespace {

// A token that expires sooner than this is renewed before a login: a
// connection may take a while to reach its AUTH.
constexpr qint64 marginSeconds = 120;

} // namespace

OAuthTokenSource::OAuthTokenSource(OAuthProvider provider, QString refreshToken, Keeper keepRotated)
    : m_provider(std::move(provider))
    , m_keepRotated(std::move(keepRotated))
{
    m_tokens.refreshToken = std::move(refreshToken);
}

void OAuthTokenSource::setTokens(const OAuthTokens &tokens)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_tokens = tokens;
}

bool OAuthTokenSource::refreshLocked(QString *error, QString *rotatedToken)
{
    QString problem;
    const std::optional<OAuthTokens> fresh
        = TokenEndpoint(m_provider).refresh(m_tokens.refreshToken, &problem);
    if (!fresh) {
        if (error)
            *error = problem;
        return false;
    }
    const bool rotated = fresh->refreshToken != m_tokens.refreshToken;
    m_tokens = *fresh;
    qCDebug(lcMail) << "access token renewed, refresh token rotated:" << rotated;
    if (rotated)
        *rotatedToken = m_tokens.refreshToken;
    return true;
}

std::optional<QString> OAuthTokenSource::token(QString *error)
{
    QString rotated;
    std::optional<QString> token;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        const bool expiring = m_tokens.expiresAt.isValid()
            && QDateTime::currentDateTimeUtc().secsTo(m_tokens.expiresAt) < marginSeconds;
        if ((!m_tokens.accessToken.isEmpty() && !expiring) || refreshLocked(error, &rotated))
            token = m_tokens.accessToken;
    }
    keep(rotated);
    return token;
}

std::optional<QString> OAuthTokenSource::renewed(const QString &refused, QString *error)
{
    QString rotated;
    std::optional<QString> token;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        // Another connection renewed it meanwhile.
        if ((m_tokens.accessToken != refused && !m_tokens.accessToken.isEmpty())
            || refreshLocked(error, &rotated))
            token = m_tokens.accessToken;
    }
    keep(rotated);
    return token;
}

void OAuthTokenSource::keep(const QString &rotated)
{
    if (rotated.isEmpty() || !m_keepRotated)
        return;
    // Outside the lock: storing may take the keyring's event loop. The
    // latest one, should another connection have rotated it again since.
    QString latest;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        latest = m_tokens.refreshToken;
    }
    m_keepRotated(latest);
}
