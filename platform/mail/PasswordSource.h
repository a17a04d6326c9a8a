#pragma once

#include "platform/mail/EnvironmentSecrets.h"

#include <QString>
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
// without echo when standard input is a terminal.
class SystemPasswordSource : public PasswordSource
{
public:
    explicit SystemPasswordSource(EnvironmentSecrets secrets);

    std::optional<QString> password(const QString &serverUrl, const QString &user, QString *error) override;

    // The keyring's entry name for a server and user.
    static QString keyringKey(const QString &serverUrl, const QString &user);

private:
    EnvironmentSecrets m_secrets;
};
