#pragma once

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

// The desktop keyring (Secret Service or KWallet through QtKeychain), else
// the environment variable PLICORA_SMTP_PASSWORD, else a prompt without
// echo when standard input is a terminal.
class SystemPasswordSource : public PasswordSource
{
public:
    std::optional<QString> password(const QString &serverUrl, const QString &user, QString *error) override;

    // Keeps the password in the desktop keyring; false with the keyring's
    // reason in `error` where no keyring answers.
    static bool storeInKeyring(
        const QString &serverUrl, const QString &user, const QString &password, QString *error);

    // The keyring's entry name for a server and user.
    static QString keyringKey(const QString &serverUrl, const QString &user);
};
