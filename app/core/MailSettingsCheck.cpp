/*
 * Checks mail settings in steps and words the first problem found, so an empty string means the
 * check passed. The server checks stand apart because a login can be tried before a sender is
 * given; the full check runs them first. The outcome of such a login is put into words separately.
 */
#include "app/core/MailSettingsCheck.h"

#include "platform/core/ReadableFile.h"
#include "platform/mail/MailAddress.h"

#include <QDir>
#include <QUrl>

QString MailSettingsCheck::serverProblem(const MailSettings &settings)
{
    if (settings.server.trimmed().isEmpty())
        return QStringLiteral("Indicare il server di posta.");
    // No CA file is a valid choice; only a file that is named has to be readable.
    if (!settings.caFile.isEmpty()) {
        if (const QString unreadable = ReadableFile::problem(settings.caFile); !unreadable.isEmpty())
            return QStringLiteral("Il file dei certificati %1 non si può leggere: %2")
                .arg(QDir::toNativeSeparators(settings.caFile), unreadable);
    }
    // A password login skips this block, so a missing user is reported only for logins by token.
    if (settings.usesToken()) {
        if (settings.user.trimmed().isEmpty())
            return QStringLiteral("Indicare l'utente: l'indirizzo della casella con cui si accede.");
        if (const QString provider = settings.provider().problem(true); !provider.isEmpty())
            return provider;
    }
    return {};
}

QString MailSettingsCheck::problem(const MailSettings &settings)
{
    if (const QString server = serverProblem(settings); !server.isEmpty())
        return server;
    if (settings.senderAddress.trimmed().isEmpty())
        return QStringLiteral("Indicare l'indirizzo del mittente.");
    // Text that is not blank can still fail to give a mailbox, hence a message of its own that
    // quotes it.
    if (!settings.sender())
        return QStringLiteral("L'indirizzo del mittente non è valido: %1").arg(settings.senderAddress);
    if (!settings.replyTo.isEmpty() && !settings.replyToMailbox())
        return QStringLiteral("L'indirizzo per le risposte non è valido: %1").arg(settings.replyTo);
    if (const QUrl folder(settings.sentFolder); !settings.sentFolder.isEmpty()
        && (!folder.isValid() || folder.host().isEmpty()
            || (folder.scheme() != QLatin1String("imaps") && folder.scheme() != QLatin1String("imap"))))
        return QStringLiteral("La cartella per la copia in Posta inviata non è valida: %1 (es. "
                              "imaps://server/Sent)")
            .arg(settings.sentFolder);
    return {};
}

QString MailSettingsCheck::outcomeText(const SendOutcome &outcome, bool byToken)
{
    using Kind = SendOutcome::Kind;
    QString cause;
    if (outcome.accepted())
        return QStringLiteral("Impostazioni corrette: il server ha accettato l'accesso. Nessun messaggio è "
                              "stato inviato.");
    // The time-out is tested before the kind, so it decides the text whatever kind comes with it.
    // Further down, the token case of a refused login must precede the general one, which would
    // otherwise catch it.
    if (outcome.timedOut)
        cause = QStringLiteral("Tempo scaduto: il server non ha risposto in tempo.");
    else if (outcome.kind == Kind::Unreachable)
        cause = QStringLiteral("Server non raggiungibile: controllare l'indirizzo del server e la porta.");
    else if (outcome.kind == Kind::TlsFailure)
        cause = QStringLiteral("Certificato non attendibile o connessione cifrata non riuscita: controllare "
                               "la sicurezza scelta e il file dei certificati.");
    else if (outcome.kind == Kind::LoginRefused && byToken)
        cause = QStringLiteral(
            "Accesso rifiutato: controllare l'utente, oppure accedere di nuovo con \"Accedi...\".");
    else if (outcome.kind == Kind::LoginRefused)
        cause = QStringLiteral("Accesso rifiutato: controllare utente e password.");
    else if (outcome.kind == Kind::Unusable)
        cause = QStringLiteral("Impostazioni non utilizzabili.");
    else
        cause = QStringLiteral("Prova non riuscita.");
    // The reply is added only to failures, since an accepted login has already returned.
    return outcome.reply.isEmpty() ? cause : cause + QLatin1Char('\n') + outcome.reply;
}
