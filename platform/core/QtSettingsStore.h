#pragma once

#include "platform/core/SettingsStore.h"

// QSettings with the application as organisation and the section as
// application: ("Contabra", "Find") lands in ~/.config/Contabra/Find.conf.
class QtSettingsStore : public SettingsStore
{
public:
    void setValue(const QString &application, const QString &section, const QString &name,
        const QString &value) override;
    QString value(const QString &application, const QString &section, const QString &name) const override;
};
