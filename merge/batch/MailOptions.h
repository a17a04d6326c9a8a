#pragma once

#include <QString>

// The options of plicora-merge --send-mail, as read from the command line
// (their rows are in BatchOption). Server, user, sender and rate default to
// the mail settings ("Posta") the window keeps; the options given here
// override them. The password and the OAuth2 refresh token are never options.
struct MailOptions
{
    bool sendMail = false;
    QString subject; // with markers; empty: the prototype's name
    QString bodyFile; // UTF-8 text with markers; empty: a short Italian text
    QString attachmentName; // with markers; empty: the prototype's name
    QString from;
    QString replyTo;
    QString smtp; // smtps://host:465 or smtp://host:587
    QString smtpUser;
    QString smtpCa;
    QString smtpAuth; // "password" or "oauth2"; empty: as the settings say
    QString oauthTokenUrl; // a login by token at another provider
    QString oauthClientId;
    QString oauthScope;
    int rate = -1; // messages per minute; -1: as the settings say
    QString report; // CSV file
    QString imapSent; // imaps://host/Sent
    QString dryRun; // folder for .eml files; nothing is sent
    bool resendUncertain = false;
    // Letters that went out in the last 30 days from the same prototype are
    // sent again rather than skipped.
    bool sendAgain = false;
    // --check-receipts: the receipts and bounces in the receipts folder
    // (--receipts-folder, else the settings' "Cartella ricevute") read
    // back for the mailing the other options name, or for every letter of
    // the last 30 days; nothing is sent.
    bool checkReceipts = false;
    QString receiptsFolder; // imaps://host/INBOX
};
