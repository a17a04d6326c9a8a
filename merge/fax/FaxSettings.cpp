/*
 * Copies the fax settings between the struct and the store, one key per field; load and save must
 * use the same key names, or a saved value is not found again.
 */
#include "merge/fax/FaxSettings.h"

#include "platform/core/SettingsStore.h"

namespace {

const QString application = QStringLiteral("Plicora");
const QString section = QStringLiteral("Fax");

} // namespace

FaxSettings FaxSettings::load(const SettingsStore &store)
{
    const auto read
        = [&store](const char *name) { return store.value(application, section, QString::fromLatin1(name)); };
    FaxSettings settings;
    // An empty or absent value keeps the struct's default "IT". The fields read below without such
    // a test take the empty text as it comes.
    if (const QString region = read("Regione"); !region.isEmpty())
        settings.region = region;
    settings.gateway = read("Gateway");
    settings.subject = read("Oggetto");
    settings.server = read("Server");
    settings.user = read("Utente");
    settings.queue = read("Coda");
    // The same rule as for the region: an empty value leaves "phone" in place.
    if (const QString option = read("OpzioneNumero"); !option.isEmpty())
        settings.numberOption = option;
    return settings;
}

void FaxSettings::save(SettingsStore &store) const
{
    const auto write = [&store](const char *name, const QString &value) {
        store.setValue(application, section, QString::fromLatin1(name), value);
    };
    write("Regione", region);
    write("Gateway", gateway);
    write("Oggetto", subject);
    write("Server", server);
    write("Utente", user);
    write("Coda", queue);
    write("OpzioneNumero", numberOption);
}
