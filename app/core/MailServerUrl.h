#pragma once

#include <QString>

// The mail server's URL as the settings keep it (smtps://host:465,
// smtp://host:587) and as "Impostazioni posta" shows it: host, port and
// security apart.
struct MailServerUrl
{
    enum class Security
    {
        Tls, // smtps://: TLS from the first byte
        StartTls // smtp://: upgraded with STARTTLS
    };

    QString host;
    int port = 465;
    Security security = Security::Tls;

    // An empty or unreadable URL gives an empty host.
    static MailServerUrl parse(const QString &url);
    // Empty when there is no host.
    QString url() const;
    static int defaultPort(Security security) { return security == Security::Tls ? 465 : 587; }
};
