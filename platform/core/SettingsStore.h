#pragma once

#include <QString>

// Per-user store of text values keyed by application, section and name.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual void setValue(
        const QString &application, const QString &section, const QString &name, const QString &value)
        = 0;
    // The stored value, or empty when there is none.
    virtual QString value(const QString &application, const QString &section, const QString &name) const = 0;
};
