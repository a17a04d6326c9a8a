#include "archive/core/ArchiveAccess.h"

#include <QDateTime>
#include <QLocale>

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
