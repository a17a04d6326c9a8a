#include "platform/mail/EnvironmentSecrets.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Takes `name` out of the environment. Its text is blanked where it lies
// first, so that the copy /proc shows of the initial environment does not
// keep it either.
std::optional<QString> take(const char *name)
{
    const size_t length = std::strlen(name);
    std::optional<QString> value;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, length) != 0 || (*entry)[length] != '=')
            continue;
        char *text = *entry + length + 1;
        const size_t size = std::strlen(text);
        if (size > 0 && !value)
            value = QString::fromUtf8(text, qsizetype(size));
        std::memset(text, 0, size);
    }
    ::unsetenv(name);
    return value;
}

} // namespace

EnvironmentSecrets EnvironmentSecrets::takeFromEnvironment()
{
    EnvironmentSecrets secrets;
    secrets.m_smtpPassword = take("PLICORA_SMTP_PASSWORD");
    secrets.m_oauthRefreshToken = take("PLICORA_OAUTH_REFRESH_TOKEN");
    return secrets;
}
