#pragma once

#include "platform/mail/AccessTokenSource.h"

#include <QString>
#include <memory>

// Where and as whom mail is handed over. `url` is smtps://host[:port]
// (TLS from the first byte) or smtp://host[:port] (STARTTLS, required
// except towards this machine); for the Sent copy imaps://host/Folder or
// imap://host/Folder likewise. With `token` the login is by OAuth2 bearer
// token (XOAUTH2, or OAUTHBEARER where the server offers it) as `user`, and
// `password` is not used; without, by user and password. Secrets live only
// in memory.
struct MailServer
{
    QString url;
    QString user;
    QString password;
    QString caFile; // trusted besides the system's certificates; may be empty
    std::shared_ptr<AccessTokenSource> token = {};
};
