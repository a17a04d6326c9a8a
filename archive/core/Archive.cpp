#include "archive/core/Archive.h"

#include "platform/core/AppPaths.h"
#include "platform/core/RegionalDate.h"
#include "platform/core/SystemClock.h"

#include <QDateTime>
#include <QFile>

namespace {

const Clock &systemClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace

Archive::Archive(QString path)
    : Archive(std::move(path), systemClock())
{
}

Archive::Archive(QString path, const Clock &clock)
    : m_path(std::move(path))
    , m_clock(&clock)
{
}

void Archive::WriteErrorLog(const QString &text) const
{
    try {
        const QDateTime now = m_clock->now();
        const QString entry = RegionalDate::shortDate(now.date()) + QStringLiteral("   ")
            + RegionalDate::shortTime(now.time()) + QStringLiteral("\r\n\r\n") + text
            + QStringLiteral("\r\n\r\n\r\n--------------------\r\n");

        // Append mode creates a missing file and never touches what is already there.
        QFile log(AppPaths::inDataFolder(QStringLiteral("Log.txt")));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(entry.toLocal8Bit());
    } catch (...) {
        // The log is the last resort: a failure here has nowhere to go.
    }
}
