#pragma once

#include "platform/mail/EnvironmentSecrets.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// Where the mail server's password comes from. It is never taken from the
// command line and never written anywhere in clear.
class PasswordSource
{
public:
    virtual ~PasswordSource() = default;

    // The password of `user` on `serverUrl`; nullopt with an Italian line
    // in `error` when there is none to be had.
    virtual std::optional<QString> password(const QString &serverUrl, const QString &user, QString *error)
        = 0;

    // The refresh token of the OAuth2 login of `user` at the provider whose
    // token endpoint is `tokenUrl`, kept under the same rules as the
    // password; nullopt with the reason in `error` when none is kept.
    virtual std::optional<QString> refreshToken(const QString &tokenUrl, const QString &user, QString *error)
        = 0;

    // Keeps a refresh token the provider gave (at sign-in, or a rotated
    // one). Empty when the keyring took it; otherwise the Italian notice
    // that it is kept in memory only, until the program ends.
    virtual QString keepRefreshToken(const QString &tokenUrl, const QString &user, const QString &token) = 0;

    // The keyring's user name for the refresh token of `user`, apart from
    // the password of the same name.
    static QString refreshTokenUser(const QString &user) { return QStringLiteral("oauth2:") + user; }
};

// The desktop keyring alone.
class Keyring
{
public:
    virtual ~Keyring() = default;
    // The stored password; nullopt with the keyring's reason in `error` when
    // it holds none or no keyring answers.
    virtual std::optional<QString> read(const QString &serverUrl, const QString &user, QString *error) = 0;
    // False with the keyring's reason in `error` where no keyring answers.
    virtual bool store(const QString &serverUrl, const QString &user, const QString &password, QString *error)
        = 0;
};

// Secret Service or KWallet over D-Bus, through QtKeychain. Each call waits
// for the keyring's answer (at most a few seconds) in an event loop of its
// own.
class SystemKeyring : public Keyring
{
public:
    std::optional<QString> read(const QString &serverUrl, const QString &user, QString *error) override;
    bool store(
        const QString &serverUrl, const QString &user, const QString &password, QString *error) override;
};

// The desktop keyring (Secret Service or KWallet through QtKeychain), else
// the password the program was given in PLICORA_SMTP_PASSWORD (taken from
// the environment by main(), see EnvironmentSecrets), else a prompt
// without echo when standard input is a terminal. A refresh token likewise
// from the keyring, else PLICORA_OAUTH_REFRESH_TOKEN (never a prompt); one
// the provider rotates goes back to the keyring, or without one stays in
// memory for the rest of the run.
class SystemPasswordSource : public PasswordSource
{
public:
    explicit SystemPasswordSource(EnvironmentSecrets secrets);

    std::optional<QString> password(const QString &serverUrl, const QString &user, QString *error) override;
    std::optional<QString> refreshToken(
        const QString &tokenUrl, const QString &user, QString *error) override;
    QString keepRefreshToken(const QString &tokenUrl, const QString &user, const QString &token) override;

    // The keyring's entry name for a server and user.
    static QString keyringKey(const QString &serverUrl, const QString &user);

private:
    EnvironmentSecrets m_secrets;
    std::mutex m_lock; // rotations come from the connections' threads
    QHash<QString, QString> m_rotated; // keyringKey -> refresh token the keyring did not take
};
