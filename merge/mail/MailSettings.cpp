/*
 * Loads and saves the mail settings and derives from them the sender, the reply-to mailbox and the
 * OAuth provider. Fields are stored as the user typed them; trimming and parsing happen only when
 * a mailbox is asked for. The login is stored as a word from loginNames, whose order ties it to
 * the Login enum.
 */
#include "merge/mail/MailSettings.h"

#include "platform/core/SettingsStore.h"

#include <iterator>

namespace {

const QString application = QStringLiteral("Plicora");
const QString section = QStringLiteral("Posta");

// "Accesso" as written in the settings.
const char *const loginNames[] = { "password", "microsoft365", "google", "oauth2" };

} // namespace

std::optional<Mailbox> MailSettings::sender() const
{
    // The address must parse first: a filled name field cannot make up for a bad address. Once it
    // parses, a non-blank name field replaces any name written with the address.
    std::optional<Mailbox> mailbox = MailAddress::parseMailbox(senderAddress.trimmed());
    if (mailbox && !senderName.trimmed().isEmpty())
        mailbox->name = senderName.trimmed();
    return mailbox;
}

std::optional<Mailbox> MailSettings::replyToMailbox() const
{
    // No reply-to and an unreadable one both give nullopt, so a caller that must tell them apart
    // has to look at replyTo itself.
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
    // toInt() gives 0 for text that is no number and max() lifts negatives to 0, so "abc" and "-5"
    // both mean no limit, while "30" stays 30.
    settings.perMinute = std::max(0, read("MessaggiAlMinuto").toInt());
    settings.caFile = read("FileCA");
    const QString login = read("Accesso");
    // The index is the enum value: "google" is found at 2, which is Login::Google. A new login
    // therefore needs its name at the same position in loginNames. The match is exact, and an
    // unknown or empty word leaves the default, Password.
    for (int kind = 0; kind < int(std::size(loginNames)); ++kind) {
        if (login == QLatin1String(loginNames[kind]))
            settings.login = Login(kind);
    }
    settings.tenant = read("Tenant");
    settings.clientId = read("IdApplicazione");
    settings.authorizeUrl = read("UrlAutorizzazione");
    settings.tokenUrl = read("UrlToken");
    settings.scopes = read("Ambiti");
    settings.receiptsFolder = read("CartellaRicevute");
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
    // Indexes the same table that load searches, so the word written reads back as the same login.
    write("Accesso", QString::fromLatin1(loginNames[int(login)]));
    write("Tenant", tenant);
    write("IdApplicazione", clientId);
    write("UrlAutorizzazione", authorizeUrl);
    write("UrlToken", tokenUrl);
    write("Ambiti", scopes);
    write("CartellaRicevute", receiptsFolder);
    write("CopiaInviata", sentFolder);
}

OAuthProvider MailSettings::provider(const QString &clientSecret) const
{
    switch (login) {
    case Login::Microsoft365:
        return OAuthProvider::microsoft(tenant, clientId);
    case Login::Google:
        return OAuthProvider::google(clientId, clientSecret);
    case Login::Password:
    case Login::OtherOAuth:
        break;
    }
    // Password ends up here too, so usesToken() should be asked before relying on the result.
    return OAuthProvider::other(authorizeUrl, tokenUrl, clientId, scopes);
}
