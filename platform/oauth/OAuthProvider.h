#pragma once

#include <QString>

// An OAuth2 provider and the application an office registered with it.
// Plicora ships no application (client) id of its own.
struct OAuthProvider
{
    QString name; // "Microsoft 365", "Google", or the token endpoint's host
    QString authorizeUrl;
    QString tokenUrl;
    QString clientId;
    QString clientSecret; // Google's installed applications have one; empty elsewhere
    QString scopes; // separated by spaces
    QString authorizeExtras; // more query items for the authorize URL ("a=b&c=d")

    // login.microsoftonline.com for `tenant` ("common" when empty), SMTP
    // and IMAP scopes with offline_access.
    static OAuthProvider microsoft(const QString &tenant, const QString &clientId);
    // accounts.google.com, scope https://mail.google.com/, asking for a refresh token.
    static OAuthProvider google(const QString &clientId, const QString &clientSecret);
    // Any other provider; its name is the token endpoint's host.
    static OAuthProvider other(
        const QString &authorizeUrl, const QString &tokenUrl, const QString &clientId, const QString &scopes);

    // Why the provider cannot be used (no client id, an endpoint that is not
    // https:// nor http:// to this machine), in Italian, or empty. Only the
    // token endpoint matters where no browser is opened (`forSignIn` false).
    QString problem(bool forSignIn) const;
};
