#pragma once

#include "merge/mail/MailSettings.h"
#include "platform/oauth/TokenEndpoint.h"

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>

class AccessTokenSource;
class OAuthTokenSource;
class SessionPasswords;

// The OAuth2 logins of the window for as long as it runs: the refresh
// token kept by SessionPasswords (the keyring, or memory), the access token
// in memory only, one login per provider, application and user, shared by
// "Prova impostazioni" and the runs. Google's client secret is kept the
// same way, never with the settings.
class SessionTokens
{
public:
    // `passwords` must outlive this object.
    explicit SessionTokens(SessionPasswords &passwords);
    ~SessionTokens();

    // The provider of `settings`, with Google's client secret as kept.
    OAuthProvider provider(const MailSettings &settings) const;

    // The login of `settings` by token; nullptr with "Accedere prima da
    // Impostazioni posta (<provider>)" in `error` when there was no sign-in.
    std::shared_ptr<AccessTokenSource> login(const MailSettings &settings, QString *error);

    // Keeps what a sign-in gave. Empty when the keyring took the refresh
    // token; otherwise the Italian notice that it lasts until Plicora ends.
    QString signedIn(const MailSettings &settings, const OAuthTokens &tokens);

    // Keeps Google's client secret for the settings' application; the
    // notice as for the refresh token.
    QString keepClientSecret(const MailSettings &settings, const QString &secret);

private:
    std::shared_ptr<OAuthTokenSource> make(const MailSettings &settings, const QString &refreshToken);
    static QString key(const MailSettings &settings);

    SessionPasswords &m_passwords;
    std::mutex m_lock;
    QHash<QString, std::shared_ptr<OAuthTokenSource>> m_logins;
};
