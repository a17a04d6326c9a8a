#pragma once

#include "platform/mail/MailAddress.h"
#include "platform/oauth/OAuthProvider.h"

#include <QString>
#include <optional>

class SettingsStore;

// The mail server, the login and the sender, kept under "Posta" in the
// settings store and shared by the window and plicora-merge. No secret is
// ever here: the password and an OAuth2 refresh token live in the desktop
// keyring (see PasswordSource), as does Google's client secret.
struct MailSettings
{
    // "Accesso": how the server is logged in to.
    enum class Login
    {
        Password,
        Microsoft365,
        Google,
        OtherOAuth,
    };

    QString server; // smtps://host:465 or smtp://host:587
    QString user;
    QString senderName;
    QString senderAddress;
    QString replyTo;
    int perMinute = 0; // 0: no limit
    QString caFile;
    Login login = Login::Password;
    QString tenant; // Microsoft 365; empty: "common"
    QString clientId; // the application the office registered with its provider
    QString authorizeUrl; // another provider's endpoints and scopes
    QString tokenUrl;
    QString scopes;
    // Where a copy of each message sent is kept (imaps://server/Sent), with
    // the same user and password; empty: no copy. The batch's --imap-sent.
    QString sentFolder;

    // The sender as the messages carry it: the address field may hold a
    // bare address or "Nome <indirizzo>" (whose name counts when the name
    // field is empty); nullopt when it is neither.
    std::optional<Mailbox> sender() const;
    // The same for the reply-to address; nullopt also when there is none.
    std::optional<Mailbox> replyToMailbox() const;
    QString receiptsFolder; // "Cartella ricevute": imaps://host/INBOX; empty: none

    static MailSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;

    bool usesToken() const { return login != Login::Password; }
    // The provider of a login by token, with Google's `clientSecret`.
    OAuthProvider provider(const QString &clientSecret = {}) const;

    // The keyring's user name for the client secret of application `clientId`.
    static QString clientSecretUser(const QString &clientId)
    {
        return QStringLiteral("oauth2-client:") + clientId;
    }

    bool operator==(const MailSettings &) const = default;
};
