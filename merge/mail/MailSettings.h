#pragma once

#include <QString>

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
    QString receiptsFolder; // "Cartella ricevute": imaps://host/INBOX; empty: none

    static MailSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;

    bool operator==(const MailSettings &) const = default;
};
