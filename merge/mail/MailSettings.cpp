#include "merge/mail/MailSettings.h"

#include "platform/core/SettingsStore.h"

namespace {

const QString application = QStringLiteral("Plicora");
const QString section = QStringLiteral("Posta");

} // namespace

std::optional<Mailbox> MailSettings::sender() const
{
    std::optional<Mailbox> mailbox = MailAddress::parseMailbox(senderAddress.trimmed());
    if (mailbox && !senderName.trimmed().isEmpty())
        mailbox->name = senderName.trimmed();
    return mailbox;
}

std::optional<Mailbox> MailSettings::replyToMailbox() const
{
    if (replyTo.trimmed().isEmpty())
        return std::nullopt;
    return MailAddress::parseMailbox(replyTo.trimmed());
}

MailSettings MailSettings::load(const SettingsStore &store)
{
    const auto read
        = [&store](const char *name) { return store.value(application, section, QString::fromLatin1(name)); };
    MailSettings settings;
    settings.server = read("Server");
    settings.user = read("Utente");
    settings.senderName = read("NomeMittente");
    settings.senderAddress = read("IndirizzoMittente");
    settings.replyTo = read("RispondiA");
    settings.perMinute = std::max(0, read("MessaggiAlMinuto").toInt());
    settings.caFile = read("FileCA");
    settings.sentFolder = read("CopiaInviata");
    return settings;
}

void MailSettings::save(SettingsStore &store) const
{
    const auto write = [&store](const char *name, const QString &value) {
        store.setValue(application, section, QString::fromLatin1(name), value);
    };
    write("Server", server);
    write("Utente", user);
    write("NomeMittente", senderName);
    write("IndirizzoMittente", senderAddress);
    write("RispondiA", replyTo);
    write("MessaggiAlMinuto", QString::number(perMinute));
    write("FileCA", caFile);
    write("CopiaInviata", sentFolder);
}
