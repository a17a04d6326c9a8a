#include "archive/core/ArchiveAccess.h"

#include "platform/core/AppPaths.h"
#include "platform/core/RegionalDate.h"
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
        const QDateTime now = archiveClock().now();
        const QString entry = RegionalDate::shortDate(now.date()) + QStringLiteral("   ")
            + RegionalDate::shortTime(now.time()) + QStringLiteral("\r\n\r\n") + text
            + QStringLiteral("\r\n\r\n\r\n--------------------\r\n");

        // Append mode creates a missing file and never touches what is already there.
        QFile log(AppPaths::programFolder() + QStringLiteral("/Log.txt"));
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
    case QMetaType::QDateTime:
        return RegionalDate::dateAndTime(value.toDateTime());
    case QMetaType::QDate:
        return RegionalDate::shortDate(value.toDate());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        // Text unchanged; whole numbers as plain digits.
        return value.toString();
    }
}
