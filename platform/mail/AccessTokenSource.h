#pragma once

#include <QString>
#include <optional>

// Where a login by token (OAuth2: XOAUTH2 or OAUTHBEARER) gets its access
// token. Shared by every connection of a run, from several threads at once:
// implementations guard themselves. The token lives in memory only.
class AccessTokenSource
{
public:
    virtual ~AccessTokenSource() = default;

    // The access token to log in with now, fresh enough for a login; nullopt
    // with an Italian line in `error` when none can be had.
    virtual std::optional<QString> token(QString *error) = 0;

    // The server refused `refused` (expired or revoked): a new token, got
    // once for all the connections that were refused the same one.
    virtual std::optional<QString> renewed(const QString &refused, QString *error) = 0;
};
