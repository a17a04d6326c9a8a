/*
 * Stores and reads back the three message texts of a prototype, each under its own settings key.
 * Loading and saving build the key with the same helper and must use the same three names, or
 * saved texts are not found again.
 */
#include "app/core/RememberedTexts.h"

#include "platform/core/SettingsStore.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

const QString application = QStringLiteral("Plicora");
const QString section = QStringLiteral("Messaggi");

// One group a prototype, named after its absolute path (a path holds
// characters a settings key cannot).
QString keyOf(const QString &prototypePath, const char *text)
{
    // Made absolute first, so a relative and a full path to the same place share one group. Moving
    // or renaming the prototype gives a new group.
    const QByteArray path = QFileInfo(prototypePath).absoluteFilePath().toUtf8();
    // 24 hex digits keep 96 bits of the hash.
    const QString group
        = QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
    return group + QLatin1Char('/') + QLatin1String(text);
}

} // namespace

MailTemplate RememberedTexts::load(const SettingsStore &store, const QString &prototypePath)
{
    const auto read
        = [&](const char *text) { return store.value(application, section, keyOf(prototypePath, text)); };
    MailTemplate texts;
    texts.subject = read("Oggetto");
    texts.body = read("Testo");
    texts.attachmentName = read("Allegato");
    return texts;
}

void RememberedTexts::save(SettingsStore &store, const QString &prototypePath, const MailTemplate &texts)
{
    const auto write = [&](const char *text, const QString &value) {
        store.setValue(application, section, keyOf(prototypePath, text), value);
    };
    write("Oggetto", texts.subject);
    write("Testo", texts.body);
    write("Allegato", texts.attachmentName);
}
