/*
 * Builds a new QSettings for each call, so nothing is cached here between calls.
 */
#include "platform/core/QtSettingsStore.h"

#include <QSettings>

void QtSettingsStore::setValue(
    const QString &application, const QString &section, const QString &name, const QString &value)
{
    QSettings settings(application, section);
    settings.setValue(name, value);
    settings.sync();
}

QString QtSettingsStore::value(const QString &application, const QString &section, const QString &name) const
{
    // An absent name yields an invalid QVariant, which toString() turns into empty text.
    return QSettings(application, section).value(name).toString();
}
