/*
 * Turns a database value into display text by its stored type, using the system locale for
 * decimals and RegionalDate for dates.
 */
#include "archive/core/ArchiveAccess.h"

#include "platform/core/RegionalDate.h"

#include <QDateTime>
#include <QLocale>

QString NullToEmpty(const QVariant &value)
{
    // This test must come first: a null that carries a number type would otherwise read as "0".
    if (value.isNull())
        return QString();
    const QLocale locale = QLocale::system();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale plain = locale;
        // With Italian settings 1234.5 becomes "1234,5", not "1.234,5".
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
