/*
 * Splits a mail server URL into host, port and security, and joins them again; the scheme alone
 * decides the security.
 */
#include "app/core/MailServerUrl.h"

#include <QUrl>

MailServerUrl MailServerUrl::parse(const QString &url)
{
    const QUrl parsed(url.trimmed());
    MailServerUrl parts;
    parts.security = parsed.scheme().compare(QLatin1String("smtp"), Qt::CaseInsensitive) == 0
        ? Security::StartTls
        : Security::Tls;
    parts.host = parsed.host();
    parts.port = parsed.port(defaultPort(parts.security));
    return parts;
}

QString MailServerUrl::url() const
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url;
    url.setScheme(security == Security::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(trimmed);
    url.setPort(port);
    return url.toString();
}
