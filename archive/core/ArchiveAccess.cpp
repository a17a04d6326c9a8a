#include "archive/core/ArchiveAccess.h"

#include "platform/core/AppPaths.h"
#include "platform/core/SystemClock.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

QString ArchivePath;

namespace {

const Clock *currentClock = nullptr;

} // namespace

void setArchiveClock(const Clock *clock)
{
    currentClock = clock;
}

const Clock &archiveClock()
{
    static const SystemClock systemClock;
    return currentClock ? *currentClock : systemClock;
}

void WriteErrorLog(const QString &text)
{
    try {
        const QLocale locale = QLocale::system();
        const QDateTime now = archiveClock().now();
        const QString entry = locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral("   ")
            + locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral("\r\n\r\n") + text
            + QStringLiteral("\r\n\r\n\r\n--------------------\r\n");

        // Append mode creates a missing file and never touches what is already there.
        QFile log(AppPaths::inDataFolder(QStringLiteral("Log.txt")));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(entry.toLocal8Bit());
    } catch (...) {
        // The log is the last resort: a failure here has nowhere to go.
    }
}

QString NullToEmpty(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QLocale locale = QLocale::system();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        const QString date = locale.toString(dateTime.date(), QLocale::ShortFormat);
        if (dateTime.time() == QTime(0, 0))
            return date;
        return date + QLatin1Char(' ') + locale.toString(dateTime.time(), QLocale::ShortFormat);
    }
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        // Text unchanged; whole numbers as plain digits.
        return value.toString();
    }
}
