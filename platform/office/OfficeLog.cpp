/*
 * Adds timestamped entries to office.log in the cache folder, opening the file anew for each one.
 */
#include "platform/office/OfficeLog.h"

#include "platform/core/AppPaths.h"

#include <QFile>

namespace OfficeLog {

QString path()
{
    return AppPaths::cacheFolder() + QStringLiteral("/office.log");
}

void append(const QDateTime &when, const QString &text)
{
    QString line = text;
    // Keeps an entry to one line: "a\nb" is logged as "a b".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral("  Plicora: ") + line
        + QLatin1Char('\n');
    QFile log(path());
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line.toUtf8());
}

} // namespace OfficeLog
