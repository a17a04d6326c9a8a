/*
 * Turns the mail options of a command line, one name and value at a time, into the fields of a
 * MailOptions. flagOptions() and valuedOptions() tell a reader which names stand alone and which
 * bring a value, take() stores one option, and check() judges the combination once the last one is
 * in. Both methods write Italian text to `error` only when something is refused. A field not given
 * keeps its default, an empty string or a rate of -1, and both methods go by that to tell what was
 * given.
 */
#include "merge/batch/MailOptions.h"

namespace {

// take() compares with names of its own rather than with this list, so a new flag needs an entry
// here and a branch there.
const QStringList flags { QStringLiteral("--send-mail"), QStringLiteral("--resend-uncertain"),
    QStringLiteral("--send-again") };

// A name added here also needs its own arm in take(): the last arm there is dryRun, so a name
// without one would be stored as the dry run folder.
const QStringList valued { QStringLiteral("--subject"), QStringLiteral("--body"),
    QStringLiteral("--attachment-name"), QStringLiteral("--from"), QStringLiteral("--reply-to"),
    QStringLiteral("--smtp"), QStringLiteral("--smtp-user"), QStringLiteral("--smtp-ca"),
    QStringLiteral("--rate"), QStringLiteral("--report"), QStringLiteral("--imap-sent"),
    QStringLiteral("--dry-run") };

// Asked for often enough to deserve an answer rather than "unknown option".
const QStringList passwordOptions { QStringLiteral("--password"), QStringLiteral("--smtp-password"),
    QStringLiteral("--pass") };

} // namespace

const QStringList &MailOptions::flagOptions()
{
    return flags;
}

const QStringList &MailOptions::valuedOptions()
{
    // The password names are joined in so that a reader going by this list can pass them on to
    // take(), which has the explanation. Static because a reference is returned: the list is built
    // on the first call and has to outlive it.
    static const QStringList all = valued + passwordOptions;
    return all;
}

// True means that the name is one of the mail options, not that its value was accepted: a refused
// value also gives true, with `error` filled. An unknown name gives false and leaves `error`
// alone, so a caller has to look at both.
bool MailOptions::take(const QString &name, const QString &value, QString &error)
{
    // Has to come before the test against `valued`, which does not hold these names and would make
    // them unknown. The value typed is neither stored nor repeated in the message.
    if (passwordOptions.contains(name)) {
        error = QStringLiteral("La password non si scrive sulla riga di comando (la vedrebbe chiunque): "
                               "Plicora la prende dal portachiavi, da PLICORA_SMTP_PASSWORD o la chiede");
        return true;
    }
    if (name == QLatin1String("--send-mail")) {
        sendMail = true;
        return true;
    }
    if (name == QLatin1String("--resend-uncertain")) {
        resendUncertain = true;
        return true;
    }
    if (name == QLatin1String("--send-again")) {
        sendAgain = true;
        return true;
    }
    if (!valued.contains(name))
        return false;
    QString *single = nullptr;
    if (name == QLatin1String("--rate")) {
        bool ok = false;
        const int perMinute = value.toInt(&ok);
        // toInt() clears `ok` for an empty text, for "12.5" and for a number too large for an int.
        // Both 0 and 100000 are accepted; a negative number has to be refused because -1 in the
        // field stands for "not given".
        if (!ok || perMinute < 0 || perMinute > 100000) {
            error
                = QStringLiteral("Valore non valido per --rate: \"%1\" (messaggi al minuto, 0: senza limite)")
                      .arg(value);
            return true;
        }
        // Accepted rates are never negative, so a field at 0 or more shows that --rate came
        // before: "--rate 0" followed by "--rate 30" is reported too.
        if (rate >= 0)
            error = QStringLiteral("L'opzione --rate si può dare una volta sola");
        rate = perMinute;
        return true;
    }
    // Picking the field first lets the test for repetition and the assignment be written once for
    // the text options. Only --dry-run reaches the bare last arm: `valued` has stopped unknown
    // names and --rate has returned above.
    single = name == QLatin1String("--subject")      ? &subject
        : name == QLatin1String("--body")            ? &bodyFile
        : name == QLatin1String("--attachment-name") ? &attachmentName
        : name == QLatin1String("--from")            ? &from
        : name == QLatin1String("--reply-to")        ? &replyTo
        : name == QLatin1String("--smtp")            ? &smtp
        : name == QLatin1String("--smtp-user")       ? &smtpUser
        : name == QLatin1String("--smtp-ca")         ? &smtpCa
        : name == QLatin1String("--report")          ? &report
        : name == QLatin1String("--imap-sent")       ? &imapSent
                                                     : &dryRun;
    // The field's content is the only record that an option was seen. After "--subject Avviso", a
    // second "--subject Saluti" sets the error and the field keeps "Avviso"; an empty value leaves
    // the option as if it had not been given.
    if (!single->isEmpty()) {
        error = QStringLiteral("L'opzione %1 si può dare una volta sola").arg(name);
        return true;
    }
    *single = value;
    return true;
}

// Meant for after the last take(), since options may come in any order: in "--subject Avviso
// --send-mail" the subject arrives before the flag that allows it.
bool MailOptions::check(QString &error) const
{
    // The rate is compared with >= 0 rather than > 0, so that --rate 0 counts as an option given.
    const bool anyMailOption = !subject.isEmpty() || !bodyFile.isEmpty() || !attachmentName.isEmpty()
        || !from.isEmpty() || !replyTo.isEmpty() || !smtp.isEmpty() || !smtpUser.isEmpty()
        || !smtpCa.isEmpty() || rate >= 0 || !report.isEmpty() || !imapSent.isEmpty() || !dryRun.isEmpty()
        || resendUncertain;
    if (anyMailOption && !sendMail) {
        error = QStringLiteral("Le opzioni della posta valgono solo con --send-mail");
        return false;
    }
    // A dry run without --send-mail has already been refused above, so what is left here is a
    // clash between mail options.
    if (!dryRun.isEmpty() && (!imapSent.isEmpty() || resendUncertain)) {
        error = QStringLiteral(
            "--dry-run non invia nulla: non si combina con --imap-sent o --resend-uncertain");
        return false;
    }
    return true;
}

QString MailOptions::usage()
{
    // The pieces join into one string, so each row carries its own \n, and explanations start
    // after 25 characters. Nothing here is derived from the lists or from take(): a new option or
    // a changed default has to be written in by hand.
    return QStringLiteral(
        "Invio per e-mail o PEC (--send-mail al posto di --out/--split):\n"
        "  --send-mail            ogni lettera in PDF, allegata a un messaggio per l'indirizzo EMail\n"
        "                         del cliente (più indirizzi separati da ; o , in un messaggio solo);\n"
        "                         con --out FILE o --split CARTELLA vi si scrivono le lettere dei\n"
        "                         clienti senza indirizzo o con un indirizzo non valido, da stampare;\n"
        "                         con --print [STAMPANTE] sono stampate subito (e --out FILE.pdf ne\n"
        "                         tiene una copia); non con --labels o --envelope\n"
        "  --subject TESTO        l'oggetto, con i marcatori del prototipo (predefinito: il nome\n"
        "                         del prototipo)\n"
        "  --body FILE            il testo del messaggio (UTF-8), con i marcatori del prototipo\n"
        "  --attachment-name TESTO\n"
        "                         il nome dell'allegato, con i marcatori (predefinito: il nome del\n"
        "                         prototipo con .pdf)\n"
        "  --from INDIRIZZO       il mittente; --reply-to INDIRIZZO l'indirizzo per le risposte\n"
        "  --smtp URL             il server: smtps://server:465 (TLS) o smtp://server:587 (STARTTLS,\n"
        "                         obbligatorio salvo verso questo computer)\n"
        "  --smtp-user UTENTE     l'utente del server\n"
        "  --smtp-ca FILE         un certificato di autorità da accettare oltre a quelli del sistema\n"
        "  --rate N               al più N messaggi al minuto (le PEC lo limitano; 0: senza limite,\n"
        "                         su tre connessioni insieme)\n"
        "  --report FILE.csv      una riga per lettera: cliente, indirizzo, stato, risposta del\n"
        "                         server, Message-ID, ora\n"
        "  --imap-sent URL        una copia di ogni messaggio inviato nella cartella indicata\n"
        "                         (es. imaps://server/Sent), con lo stesso utente e la stessa password\n"
        "  --dry-run CARTELLA     scrive ogni messaggio com'è (.eml) e non invia nulla (né stampa)\n"
        "  --resend-uncertain     invia di nuovo le lettere \"da verificare\"\n"
        "  --send-again           invia di nuovo le lettere già inviate negli ultimi 30 giorni con lo stesso prototipo\n"
        "Server, utente, mittente e limite vengono dalle impostazioni della posta di Plicora se non\n"
        "indicati. La password viene dal portachiavi del desktop, altrimenti dalla variabile\n"
        "PLICORA_SMTP_PASSWORD, altrimenti è chiesta sul terminale; mai sulla riga di comando.\n"
        "Ripetere lo stesso comando riprende l'invio: le lettere già \"inviato\" non partono di\n"
        "nuovo; una lettera rimasta \"in invio\" per un'interruzione diventa \"da verificare\".\n"
        "Il codice di uscita è 0 solo se ogni lettera è stata inviata, o scritta in --out/--split\n"
        "o stampata con --print quando non si può inviare.\n");
}
