#pragma once

#include <QString>

// Where and as whom mail is handed over. `url` is smtps://host[:port]
// (TLS from the first byte) or smtp://host[:port] (STARTTLS, required
// except towards this machine); for the Sent copy imaps://host/Folder or
// imap://host/Folder likewise. The password lives only in memory.
struct MailServer
{
    QString url;
    QString user;
    QString password;
    QString caFile; // trusted besides the system's certificates; may be empty
};
