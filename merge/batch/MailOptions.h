#pragma once

#include <QString>
#include <QStringList>

// The options of plicora-merge --send-mail. Server, user, sender and rate
// default to the mail settings ("Posta") the window keeps; the options
// given here override them. The password is never an option.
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
    int rate = -1; // messages per minute; -1: as the settings say
    QString report; // CSV file
    QString imapSent; // imaps://host/Sent
    QString dryRun; // folder for .eml files; nothing is sent
    bool resendUncertain = false;
    bool sendAgain = false; // letters sent lately from the same prototype in another mailing go again

    // Mail options without and with a value ("--send-mail"); those with a
    // value include the names people try for a password, which take() refuses.
    static const QStringList &flagOptions();
    static const QStringList &valuedOptions();

    // Takes the option `name` (with its `value`, for a valued one): false
    // when it is no mail option. A wrong or repeated value sets `error`.
    bool take(const QString &name, const QString &value, QString &error);

    // What must hold once every option is read; false with `error` otherwise.
    bool check(QString &error) const;

    // The part of --help about mail.
    static QString usage();
};
