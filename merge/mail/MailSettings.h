#pragma once

#include "platform/mail/MailAddress.h"

#include <QString>
#include <optional>

class SettingsStore;

// The mail server and sender, kept under "Posta" in the settings store and
// shared by the window and plicora-merge. The password is never here: see
// PasswordSource.
struct MailSettings
{
    QString server; // smtps://host:465 or smtp://host:587
    QString user;
    QString senderName;
    QString senderAddress;
    QString replyTo;
    int perMinute = 0; // 0: no limit
    QString caFile;
    // Where a copy of each message sent is kept (imaps://server/Sent), with
    // the same user and password; empty: no copy. The batch's --imap-sent.
    QString sentFolder;

    // The sender as the messages carry it: the address field may hold a
    // bare address or "Nome <indirizzo>" (whose name counts when the name
    // field is empty); nullopt when it is neither.
    std::optional<Mailbox> sender() const;
    // The same for the reply-to address; nullopt also when there is none.
    std::optional<Mailbox> replyToMailbox() const;

    static MailSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;

    bool operator==(const MailSettings &) const = default;
};
