#pragma once

#include <QString>
#include <optional>

// Secrets handed to the program in its environment, held in memory only:
// PLICORA_SMTP_PASSWORD, and PLICORA_OAUTH_REFRESH_TOKEN for a login by
// token. takeFromEnvironment() moves them out of the process environment
// (and blanks their text there), so that no process the program starts
// (the office, qpdf, the archive reader, a shell) inherits them. Call it
// first thing in main(), before any thread or child process exists: the
// environment is not safe to change later.
class EnvironmentSecrets
{
public:
    EnvironmentSecrets() = default; // none

    static EnvironmentSecrets takeFromEnvironment();

    // nullopt when the variable was not set or empty.
    const std::optional<QString> &smtpPassword() const { return m_smtpPassword; }
    const std::optional<QString> &oauthRefreshToken() const { return m_oauthRefreshToken; }

private:
    std::optional<QString> m_smtpPassword;
    std::optional<QString> m_oauthRefreshToken;
};
