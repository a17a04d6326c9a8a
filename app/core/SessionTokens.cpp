/*
 * Hands out one shared token source per login, creating it from the kept refresh token when first
 * asked for. A completed sign-in replaces the source held under the same key. Refresh tokens and
 * the client secret go through the password store, while the table of logins lives only here,
 * behind its own lock.
 */
#include "app/core/SessionTokens.h"

#include "app/core/SessionPasswords.h"
#include "platform/oauth/OAuthTokenSource.h"

SessionTokens::SessionTokens(SessionPasswords &passwords)
    : m_passwords(passwords)
{
}

SessionTokens::~SessionTokens() = default;

QString SessionTokens::key(const MailSettings &settings)
{
    const OAuthProvider provider = settings.provider();
    // The line breaks keep the three parts apart, so different logins do not run together into one
    // key.
    return provider.tokenUrl + QLatin1Char('\n') + provider.clientId + QLatin1Char('\n') + settings.user;
}

OAuthProvider SessionTokens::provider(const MailSettings &settings) const
{
    QString secret;
    if (settings.login == MailSettings::Login::Google) {
        const OAuthProvider google = settings.provider();
        // A secret that was never kept becomes an empty string rather than an error.
        secret
            = m_passwords.password(google.tokenUrl, MailSettings::clientSecretUser(google.clientId), nullptr)
                  .value_or(QString());
    }
    return settings.provider(secret);
}

std::shared_ptr<OAuthTokenSource> SessionTokens::make(
    const MailSettings &settings, const QString &refreshToken)
{
    const OAuthProvider chosen = provider(settings);
    // The callback captures the password store and plain strings, not this object, so a source
    // still held by a run can outlive this object but not the store.
    SessionPasswords &passwords = m_passwords;
    const QString tokenUrl = chosen.tokenUrl;
    const QString user = settings.user;
    return std::make_shared<OAuthTokenSource>(
        chosen, refreshToken, [&passwords, tokenUrl, user](const QString &rotated) {
            passwords.keepRefreshToken(tokenUrl, user, rotated);
        });
}

std::shared_ptr<AccessTokenSource> SessionTokens::login(const MailSettings &settings, QString *error)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (const auto known = m_logins.constFind(key(settings)); known != m_logins.constEnd())
            return *known;
    }
    // The keyring answers in an event loop of its own: not under the lock.
    const OAuthProvider chosen = settings.provider();
    // The store's own reason is not asked for; the message below tells the user to sign in
    // instead.
    const std::optional<QString> refreshToken
        = m_passwords.refreshToken(chosen.tokenUrl, settings.user, nullptr);
    if (!refreshToken) {
        if (error)
            *error = QStringLiteral("Accedere prima da Impostazioni posta (%1)").arg(chosen.name);
        return nullptr;
    }
    std::shared_ptr<OAuthTokenSource> made = make(settings, *refreshToken);
    // The lock was free during the keyring read, so another thread may have added a login. value()
    // returns that one if present and the new one otherwise, so callers share a single source.
    const std::lock_guard<std::mutex> guard(m_lock);
    // A sign-in that ended meanwhile counts.
    return *m_logins.insert(key(settings), m_logins.value(key(settings), made));
}

QString SessionTokens::signedIn(const MailSettings &settings, const OAuthTokens &tokens)
{
    const QString notice
        = m_passwords.keepRefreshToken(settings.provider().tokenUrl, settings.user, tokens.refreshToken);
    std::shared_ptr<OAuthTokenSource> made = make(settings, tokens.refreshToken);
    // Gives the source the tokens just received before other threads can get it from the table.
    made->setTokens(tokens);
    const std::lock_guard<std::mutex> guard(m_lock);
    // Overwrites, unlike login(): a new sign-in takes the place of the old source, which lives on
    // while someone still holds it.
    m_logins.insert(key(settings), made);
    return notice;
}

QString SessionTokens::keepClientSecret(const MailSettings &settings, const QString &secret)
{
    const OAuthProvider chosen = settings.provider();
    // Filed under the token URL and a user name derived from the client id, the same pair
    // provider() looks up.
    return m_passwords.remember(chosen.tokenUrl, MailSettings::clientSecretUser(chosen.clientId), secret);
}
