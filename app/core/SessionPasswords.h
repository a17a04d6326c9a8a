#pragma once

#include "platform/mail/PasswordSource.h"

#include <QHash>
#include <QString>
#include <mutex>

// The mail password as the window keeps it: in the desktop keyring, or,
// where no keyring answers, in this object's memory only, for as long as
// the program runs. Never on disk in clear.
class SessionPasswords : public PasswordSource
{
public:
    // `keyring` must outlive this object.
    explicit SessionPasswords(Keyring &keyring);

    // Keeps the password of `user` on `serverUrl`. Empty when the keyring
    // took it; otherwise the Italian notice that it is kept in memory only,
    // until Plicora is closed.
    QString remember(const QString &serverUrl, const QString &user, const QString &password);

    // What remember() kept in memory this session, else the keyring's.
    std::optional<QString> password(const QString &serverUrl, const QString &user, QString *error) override;

    // Whether the password lives in memory only.
    bool inMemoryOnly(const QString &serverUrl, const QString &user) const;

    // The refresh token of an OAuth2 login likewise: what keepRefreshToken()
    // kept in memory this session, else the keyring's.
    std::optional<QString> refreshToken(
        const QString &tokenUrl, const QString &user, QString *error) override;
    // The keyring, else memory until Plicora is closed (and the notice says so).
    QString keepRefreshToken(const QString &tokenUrl, const QString &user, const QString &token) override;

private:
    Keyring &m_keyring;
    mutable std::mutex m_lock; // a rotated refresh token comes from the sending thread
    QHash<QString, QString> m_inMemory; // keyringKey -> password or refresh token
};
