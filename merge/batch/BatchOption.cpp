/*
 * Turns each command-line option into a row that pairs its spellings and help with a function that
 * checks the typed text and stores it in BatchOptions. The small templates build that function
 * from a path of members, and the take functions handle values that need parsing or more than one
 * field. The rows are built once, by all(), and find() looks them up by spelling.
 * BatchOptions::parse first groups the arguments with find() and valueCount(), then runs the
 * function of each option given, in order, stopping at the first refusal. Whether the options go
 * together is judged only afterwards, in runProblem().
 */
#include "merge/batch/BatchOption.h"

#include "archive/core/ClientId.h"
#include "merge/batch/BatchOptions.h"
#include "merge/post/PostSettings.h"

#include <QHash>

namespace {

using Section = BatchOption::Section;
using Take = BatchOption::Take;

// The last column of the rows that take it.
constexpr bool repeatable = true;

// The field a row fills, as a path of members from BatchOptions:
// field<&BatchOptions::mail, &MailOptions::rate>(options) is options.mail.rate.
template <auto member, auto... rest> auto &field(auto &object)
{
    // The recursion peels one member off the path at each step: for mail and rate the first call
    // yields options.mail, the second its rate. The test must be `if constexpr`, because field<>()
    // with no member left would not compile. The return type is a reference throughout, so that an
    // assignment to the result reaches the options themselves and not a copy.
    if constexpr (sizeof...(rest) == 0)
        return object.*member;
    else
        return field<rest...>(object.*member);
}

// The ways of taking a value that most options share.

template <auto... path> Take flag()
{
    // The list of values is ignored: parse() passes an empty one for a flag, so values.first()
    // must not be called here. Storing true twice changes nothing, which is why a flag may be
    // repeated without being marked repeatable.
    return [](BatchOptions &options, const QString &, const QStringList &) {
        field<path...>(options) = true;
        return QString();
    };
}

// Stores the value as typed, without trimming or checking it. A blank value never gets this far,
// since take() in BatchOptions.cpp refuses it for an option with one mandatory value. That lets
// runProblem() read an empty field as "not given".
template <auto... path> Take text()
{
    return [](BatchOptions &options, const QString &, const QStringList &values) {
        field<path...>(options) = values.first();
        return QString();
    };
}

// A whole number from `lowest` to `highest`; `hint`, when given, says what
// it counts in place of the bounds.
template <auto... path> Take number(int lowest, int highest, const QString &hint = {})
{
    // The bounds and the hint are captured by copy: they are parameters of number(), which has
    // returned long before the command line is read. Capturing them by reference would leave the
    // stored function with dangling references.
    return [=](BatchOptions &options, const QString &name, const QStringList &values) {
        bool ok = false;
        const int number = values.first().toInt(&ok);
        // toInt() clears `ok` for text that is no whole number or does not fit an int, so the
        // bounds are compared only for a real number. With 1 to 999 for --copies, "abc" and "2.5"
        // fail the conversion, while "0" and "1000" convert and fail the bounds. The message fills
        // its three places in a single arg() call, so a "%3" typed by the user is shown as it is
        // and not replaced.
        if (!ok || number < lowest || number > highest)
            return QStringLiteral("Valore non valido per %1: \"%2\" %3")
                .arg(name, values.first(),
                    hint.isEmpty() ? QStringLiteral("(da %1 a %2)").arg(lowest).arg(highest) : hint);
        // Reached only by a number within the bounds, so a refused one leaves the field as it was.
        field<path...>(options) = number;
        return QString();
    };
}

// A client identifier written as it is, with nothing around it.
bool isIdentifier(const QString &text)
{
    // The second test compares what the ClientId holds with what was typed, so text that it would
    // accept but hold in another form is refused. Callers can then store the typed string itself.
    const ClientId id(text);
    return id.isValid() && id.text() == text;
}

// Checks and records one identifier; whether such a client exists is not looked at here. The same
// identifier given twice is recorded twice.
QString takeClient(BatchOptions &options, const QString &, const QStringList &values)
{
    const QString &id = values.first();
    if (!isIdentifier(id))
        return QStringLiteral("Identificativo cliente non valido: \"%1\"").arg(id);
    options.clientIds.append(id);
    // The identifier also goes into `given`, the one list that --client and --clients-file share,
    // which keeps the order in which the two were mixed. False marks an identifier, true a file
    // name. runProblem() takes an empty `given` to mean that no client was named.
    options.given.append({ false, id });
    return {};
}

// Only notes the file's name; nothing is opened or read here, so an unreadable file is not
// reported at this point. The same ordinary file may be named twice, but a second "-" finds the
// entry left by the first and is refused.
QString takeClientsFile(BatchOptions &options, const QString &name, const QStringList &values)
{
    const BatchOptions::Given file { true, values.first() };
    // Standard input can be read once.
    if (file.value == QLatin1String("-") && options.given.contains(file))
        return QStringLiteral("L'opzione %1 - si può dare una volta sola").arg(name);
    options.given.append(file);
    return {};
}

// Takes a client and its equipment number as one text. There must be exactly one "=": "12=345"
// gives two parts, while "12" gives one and "12=3=4" three, and both are refused. Written as
// --equipment=12=345 it works too, because prepare() cuts at the first "=" only and leaves
// "12=345" as the value.
QString takeEquipment(BatchOptions &options, const QString &, const QStringList &values)
{
    const QStringList parts = values.first().split(QLatin1Char('='));
    // An equipment number is written as an identifier is.
    if (parts.size() != 2 || !isIdentifier(parts.at(0)) || !isIdentifier(parts.at(1)))
        return QStringLiteral("Valore non valido per --equipment: \"%1\" (atteso ID=AUTOID)")
            .arg(values.first());
    // The client's identifier is the key and the equipment number the value.
    options.equipment.insert(parts.at(0), parts.at(1));
    return {};
}

// Accepts the format in any case and keeps it in lower case, so "PDF" is stored as "pdf". The
// accepted names come from outputFormats(), which also decides the extensions allowed for --out;
// the names in the message are written out by hand and have to be kept in step with that list.
QString takeFormat(BatchOptions &options, const QString &, const QStringList &values)
{
    // The field is filled before the test, so after a refusal it holds the refused text. parse()
    // returns false in that case, and the options are then not to be used.
    options.format = values.first().toLower();
    if (!BatchOptions::outputFormats().contains(options.format))
        return QStringLiteral("Formato non previsto per --format: \"%1\" (usare pdf, odt o docx)")
            .arg(values.first());
    return {};
}

// Like --format, compares in lower case and stores before testing, while the message quotes the
// value as it was typed.
QString takeSmtpAuth(BatchOptions &options, const QString &, const QStringList &values)
{
    options.mail.smtpAuth = values.first().toLower();
    if (options.mail.smtpAuth != QLatin1String("password")
        && options.mail.smtpAuth != QLatin1String("oauth2"))
        return QStringLiteral("Accesso non previsto per --smtp-auth: \"%1\" (usare password o oauth2)")
            .arg(values.first());
    return {};
}

// Both dates arrive in one call: prepare() joins them into one argument and parse() splits them
// again. The range is stored only when both dates are valid and in order.
QString takeMaintenanceDue(BatchOptions &options, const QString &name, const QStringList &days)
{
    const QString dateHint = QStringLiteral("(usare AAAA-MM-GG o GG/MM/AAAA)");
    // Fewer than two values are possible, since prepare() stops collecting at the next argument
    // that begins with "--" or at the end of the line. With no value at all the list still has one
    // entry, an empty text, because splitting an empty string gives one part; the count is wrong
    // then too.
    if (days.size() != 2)
        return QStringLiteral("L'opzione %1 vuole due date: %1 DAL AL %2").arg(name, dateHint);
    const std::optional<QDate> from = RecipientSelection::parseDay(days.at(0));
    const std::optional<QDate> to = RecipientSelection::parseDay(days.at(1));
    // Quotes the date at fault: the second when the first could be read, otherwise the first, even
    // if both are wrong.
    if (!from || !to)
        return QStringLiteral("Data non valida per %1: \"%2\" %3").arg(name, days.at(from ? 1 : 0), dateHint);
    // Equal dates pass, so giving the same day twice selects that single day.
    if (*from > *to)
        return QStringLiteral("Date di %1 in ordine inverso: %2 viene dopo %3")
            .arg(name, days.at(0), days.at(1));
    // Setting this also counts as choosing recipients: runProblem() then asks for no --client or
    // other selection.
    options.selection.maintenanceDue = DateSpan { *from, *to };
    return {};
}

// Needs two fields, because an empty printer name alone could not tell "print on the default
// printer" from "do not print". In "--print --copies 2" the next argument begins with "-", so
// prepare() supplies an empty value and `print` is still set.
QString takePrint(BatchOptions &options, const QString &, const QStringList &values)
{
    options.print = true;
    options.printer = values.first(); // empty: the default printer
    return {};
}

// Leaves the parsing to LabelFormat and hands its message on; an empty message means the format
// was accepted. "--labels list" written as two arguments does not come here, since prepare() has
// already turned it into --labels-list.
QString takeLabels(BatchOptions &options, const QString &, const QStringList &values)
{
    QString error;
    options.labels = LabelFormat::parse(values.first(), error);
    return error;
}

// An offset may begin with a minus sign, as in "--labels-offset -2,1": for an option with one
// mandatory value prepare() takes the next argument whatever it begins with.
QString takeLabelsOffset(BatchOptions &options, const QString &, const QStringList &values)
{
    QString error;
    options.labelsOffset = PostSettings::parseOffset(values.first(), error);
    return error;
}

// --labels list [TESTO], as prepare() passes it on: the text may be empty.
QString takeLabelsList(BatchOptions &options, const QString &, const QStringList &values)
{
    // value(0) gives an empty text where first() would need an entry. Even an empty text sets
    // labelsList, and runProblem() tests whether it is set, not what it contains: that is how a
    // listing without TESTO is recognised.
    options.labelsList = values.value(0);
    return {};
}

// Only the format is read here. The window's position is kept as text by its own row and applied
// in paperMailProblem(), once all options are read, so --envelope and --envelope-window may come
// in either order.
QString takeEnvelope(BatchOptions &options, const QString &, const QStringList &values)
{
    QString error;
    options.envelope = EnvelopeFormat::parse(values.first(), error);
    return error;
}

// Asked for often enough to deserve an answer rather than "unknown option".
QString refusePassword(BatchOptions &, const QString &, const QStringList &)
{
    // Stores nothing and does not repeat the typed value in the message. The row still names a
    // value, so that prepare() takes the password as belonging to this option instead of reporting
    // it as a stray argument.
    return QStringLiteral("La password non si scrive sulla riga di comando (la vedrebbe chiunque): "
                          "Plicora la prende dal portachiavi, da PLICORA_SMTP_PASSWORD o la chiede");
}

// Each row gives section, names, value, help, the function that takes the value and, where needed,
// `repeatable`. The value text is more than a label: valueCount() counts its words, so a space
// added to a placeholder makes the option expect another argument. The first name must be the long
// one, because parse() puts "--" before the name it gets back to find the row again. A row's
// section must also be in helpSections() to be listed by --help.
QList<BatchOption> table()
{
    using O = BatchOptions;
    using M = MailOptions;
    // Help texts keep their line breaks; a line longer than --help's width
    // is broken at spaces.
    return {
        { Section::Output, { "--prototype" }, "FILE", "il documento prototipo (.odt, .doc, .docx)",
            text<&O::prototype>() },
        { Section::Output, { "--archive" }, "FILE",
            "l'archivio dei clienti; senza, quello che usa il programma", text<&O::archive>() },
        { Section::Output, { "--equipment" }, "ID=AUTOID",
            "l'attrezzatura da usare per un cliente che ne ha più d'una", takeEquipment, repeatable },
        { Section::Output, { "--list-equipment" }, {},
            "elenca le attrezzature dei destinatari come ID=AUTOID (i valori\n"
            "per --equipment) e non scrive nulla",
            flag<&O::listEquipment>() },
        { Section::Output, { "--out" }, "FILE", "il documento da scrivere; il formato segue l'estensione",
            text<&O::out>() },
        { Section::Output, { "--duplex" }, {},
            "per la stampa fronte-retro (con --out): ogni lettera comincia su\n"
            "una pagina dispari, dopo una pagina bianca se serve",
            flag<&O::duplex>() },
        { Section::Output, { "--split" }, "CARTELLA",
            "una lettera per file: \"<ID> - <RagioneSociale>.<ext>\"\n"
            "(promemoria: \"<ID> - <RagioneSociale> - <targa>.<ext>\")",
            text<&O::split>() },
        { Section::Output, { "--format" }, "FORMATO",
            "il formato dei file di --split: pdf (predefinito), odt o docx", takeFormat },
        { Section::Output, { "--jobs" }, "N",
            QStringLiteral("quante copie di LibreOffice al lavoro (da 1 a %1; predefinito:\n"
                           "una per processore)")
                .arg(O::maxJobs),
            number<&O::jobs>(1, O::maxJobs) },

        { Section::Recipients, { "--client" }, "ID", "un cliente, per identificativo; si può ripetere",
            takeClient, repeatable },
        { Section::Recipients, { "--clients-file" }, "FILE",
            "identificativi uno per riga (\"-\": lo standard input)", takeClientsFile, repeatable },
        { Section::Recipients, { "--all" }, {}, "tutti i clienti e i fornitori",
            flag<&O::selection, &SelectionCriteria::all>() },
        { Section::Recipients, { "--clienti" }, {}, "i clienti (Fornitore \"NO\")",
            flag<&O::selection, &SelectionCriteria::clienti>() },
        { Section::Recipients, { "--fornitori" }, {}, "i fornitori (Fornitore \"SI\")",
            flag<&O::selection, &SelectionCriteria::fornitori>() },
        { Section::Recipients, { "--prefix" }, "TESTO",
            "quelli la cui ragione sociale comincia per TESTO; con --clienti\n"
            "o --fornitori restringe la scelta",
            text<&O::selection, &SelectionCriteria::prefix>() },
        { Section::Recipients, { "--maintenance-due" }, "DAL AL",
            "un promemoria per ogni attrezzatura con la prossima manutenzione\n"
            "tra le due date, comprese (AAAA-MM-GG o GG/MM/AAAA), compilato\n"
            "con quell'attrezzatura",
            takeMaintenanceDue },

        { Section::PaperMail, { "--print" }, "[STAMPANTE]",
            "stampa il documento (un PDF); con --out FILE.pdf ne tiene anche una\n"
            "copia. STAMPANTE: una coda di CUPS o un indirizzo ipp://; senza,\n"
            "la stampante predefinita. Con --duplex: fronte-retro, lato lungo",
            takePrint },
        { Section::PaperMail, { "--copies" }, "N", "quante copie stampare (con --print)",
            number<&O::printing, &PrintOptions::copies>(1, 999) },
        { Section::PaperMail, { "--media" }, "FORMATO",
            "il formato della carta: A4, A5, Letter... (con --print)",
            text<&O::printing, &PrintOptions::media>() },
        { Section::PaperMail, { "--tray" }, "CASSETTO",
            "il cassetto da cui prendere la carta, come lo chiama la stampante",
            text<&O::printing, &PrintOptions::tray>() },
        { Section::PaperMail, { "--labels" }, "FORMATO",
            "etichette con l'indirizzo invece delle lettere, una per cliente, su\n"
            "fogli A4: 3x7 (70 x 42,3 mm), 3x8 (70 x 37 mm), 2x8 (105 x 37 mm) o\n"
            "COLONNExRIGHE:LARGHEZZAxALTEZZA, affiancate e centrate; 2x7 (99,1 x\n"
            "38,1 mm, come Avery L7163);\n"
            "COLONNExRIGHE:LARGHEZZAxALTEZZA:SINISTRAxALTO:PASSOxPASSO\n"
            "con la prima etichetta e il passo, in millimetri\n"
            "(3x7:63,5x38,1:7,5x15,5:66x38,1); oppure il codice del foglio nel\n"
            "catalogo di glabels-data: \"Avery L7160\", L7160; --labels list [TESTO]\n"
            "elenca i fogli A4 del catalogo che contengono TESTO ed esce",
            takeLabels },
        { Section::PaperMail, { "--labels-skip" }, "N",
            "lascia vuote le prime N etichette del primo foglio (già usate)",
            number<&O::labelsSkip>(0, 999) },
        { Section::PaperMail, { "--labels-list" }, "[TESTO]", {}, takeLabelsList },
        { Section::PaperMail, { "--labels-offset" }, "X,Y",
            "sposta etichette e buste di X mm a destra e Y mm in basso (anche\n"
            "negativi: 2,-1.5) per la stampante di --print (senza, quella\n"
            "predefinita); lo scostamento è tenuto per quella stampante",
            takeLabelsOffset },
        { Section::PaperMail, { "--labels-calibrate" }, {},
            "invece delle etichette, un foglio di prova del formato di --labels:\n"
            "i bordi delle etichette e una scala in millimetri in ogni angolo,\n"
            "per leggere lo scostamento della stampante (nessun destinatario)",
            flag<&O::labelsCalibrate>() },
        { Section::PaperMail, { "--envelope" }, "FORMATO",
            "buste invece delle lettere, una per cliente, con l'indirizzo nella\n"
            "finestra e il mittente in alto a sinistra: DL (220 x 110 mm),\n"
            "C5/6 (229 x 114 mm), C6 (162 x 114 mm), C5 (229 x 162 mm),\n"
            "C4 (324 x 229 mm)",
            takeEnvelope },
        { Section::PaperMail, { "--envelope-window" }, "POS",
            "la finestra di 90 x 45 mm: right (a destra, predefinita), left (a\n"
            "sinistra) o X,Y, il suo angolo in alto a sinistra in millimetri",
            text<&O::envelopeWindow>() },
        { Section::PaperMail, { "--sender-file" }, "FILE", "il mittente delle buste: righe di testo (UTF-8)",
            text<&O::senderFile>() },

        { Section::Mail, { "--send-mail" }, {},
            "ogni lettera in PDF, allegata a un messaggio per l'indirizzo EMail\n"
            "del cliente (più indirizzi separati da ; o , in un messaggio solo);\n"
            "con --out FILE o --split CARTELLA vi si scrivono le lettere dei\n"
            "clienti senza indirizzo o con un indirizzo non valido, da stampare;\n"
            "con --print [STAMPANTE] sono stampate subito (e --out FILE.pdf ne\n"
            "tiene una copia); non con --labels o --envelope",
            flag<&O::mail, &M::sendMail>() },
        { Section::Mail, { "--subject" }, "TESTO",
            "l'oggetto, con i marcatori del prototipo (predefinito: il nome\n"
            "del prototipo)",
            text<&O::mail, &M::subject>() },
        { Section::Mail, { "--body" }, "FILE",
            "il testo del messaggio (UTF-8), con i marcatori del prototipo", text<&O::mail, &M::bodyFile>() },
        { Section::Mail, { "--attachment-name" }, "TESTO",
            "il nome dell'allegato, con i marcatori (predefinito: il nome del\n"
            "prototipo con .pdf)",
            text<&O::mail, &M::attachmentName>() },
        { Section::Mail, { "--from" }, "INDIRIZZO", "il mittente: indirizzo, o \"Nome <indirizzo>\"",
            text<&O::mail, &M::from>() },
        { Section::Mail, { "--reply-to" }, "INDIRIZZO",
            "l'indirizzo per le risposte, anche \"Nome <indirizzo>\"", text<&O::mail, &M::replyTo>() },
        { Section::Mail, { "--smtp" }, "URL",
            "il server: smtps://server:465 (TLS) o smtp://server:587 (STARTTLS,\n"
            "obbligatorio salvo verso questo computer)",
            text<&O::mail, &M::smtp>() },
        { Section::Mail, { "--smtp-user" }, "UTENTE", "l'utente del server", text<&O::mail, &M::smtpUser>() },
        { Section::Mail, { "--smtp-ca" }, "FILE",
            "un certificato di autorità da accettare oltre a quelli del sistema",
            text<&O::mail, &M::smtpCa>() },
        { Section::Mail, { "--smtp-auth" }, "MODO",
            "l'accesso al server: password o oauth2 (un token, per Microsoft 365\n"
            "e Google; il token di rinnovo viene dal portachiavi o da\n"
            "PLICORA_OAUTH_REFRESH_TOKEN)",
            takeSmtpAuth },
        { Section::Mail, { "--oauth-token-url" }, "URL",
            "l'indirizzo del token del provider OAuth2 (https://)", text<&O::mail, &M::oauthTokenUrl>() },
        { Section::Mail, { "--oauth-client-id" }, "ID",
            "l'id dell'applicazione registrata presso il provider OAuth2",
            text<&O::mail, &M::oauthClientId>() },
        { Section::Mail, { "--oauth-scope" }, "AMBITI",
            "gli ambiti da chiedere al provider OAuth2, separati da spazi",
            text<&O::mail, &M::oauthScope>() },
        { Section::Mail, { "--rate" }, "N",
            "al più N messaggi al minuto (le PEC lo limitano; 0: senza limite,\n"
            "su tre connessioni insieme)",
            number<&O::mail, &M::rate>(0, 100000, "(messaggi al minuto, 0: senza limite)") },
        { Section::Mail, { "--report" }, "FILE.csv",
            "una riga per lettera: cliente, indirizzo, stato, risposta del\n"
            "server, Message-ID, ora",
            text<&O::mail, &M::report>() },
        { Section::Mail, { "--imap-sent" }, "URL",
            "una copia di ogni messaggio inviato nella cartella indicata\n"
            "(es. imaps://server/Sent), con lo stesso utente e lo stesso accesso",
            text<&O::mail, &M::imapSent>() },
        { Section::Mail, { "--dry-run" }, "CARTELLA",
            "scrive ogni messaggio com'è (.eml) e non invia nulla (né stampa)",
            text<&O::mail, &M::dryRun>() },
        { Section::Mail, { "--resend-uncertain" }, {}, "invia di nuovo le lettere \"da verificare\"",
            flag<&O::mail, &M::resendUncertain>() },
        { Section::Mail, { "--send-again" }, {},
            "invia di nuovo le lettere già inviate negli ultimi 30 giorni con lo stesso prototipo",
            flag<&O::mail, &M::sendAgain>() },
        { Section::Mail, { "--check-receipts" }, {},
            "al posto di --send-mail: legge le ricevute PEC e gli avvisi di\n"
            "mancato recapito arrivati nella cartella ricevute e dice di ogni\n"
            "lettera dell'invio (stesse opzioni del comando che l'ha inviato;\n"
            "senza --prototype: le lettere degli ultimi 30 giorni) se è\n"
            "accettata, consegnata o no; con --report FILE.csv una riga per\n"
            "lettera; con --print o --out FILE stampa una volta sola quelle non\n"
            "consegnate. Non invia nulla e non cambia nulla nella cartella",
            flag<&O::mail, &M::checkReceipts>() },
        { Section::Mail, { "--receipts-folder" }, "URL",
            "la cartella delle ricevute (es. imaps://server/INBOX), con lo\n"
            "stesso utente e la stessa password (con --check-receipts)",
            text<&O::mail, &M::receiptsFolder>() },
        { Section::Mail, { "--password", "--smtp-password", "--pass" }, "PASSWORD", {}, refusePassword },

        { Section::Check, { "--ignore-unknown-markers" }, {}, "procede lo stesso",
            flag<&O::ignoreUnknownMarkers>() },
        { Section::Check, { "--check-prototype" }, "FILE",
            "controlla soltanto FILE (e i testi di --subject, --body, --attachment-name) e non scrive "
            "nulla: codice 0 se non c'è nulla da segnalare, 1 altrimenti",
            text<&O::checkPrototype>() },
        { Section::Fax, { "--send-fax" }, {},
            "ogni lettera in PDF, per fax al numero Tele2 del cliente, con il\n"
            "gateway e-mail-fax del fornitore o con una coda fax di CUPS; le\n"
            "lettere \"senza numero\" o con un \"numero non valido\" vanno su\n"
            "carta come con --send-mail. Valgono anche --jobs, --report,\n"
            "--dry-run, --rate, --resend-uncertain, --send-again e, per il\n"
            "gateway, --smtp, --smtp-user, --smtp-ca, --from e --reply-to",
            flag<&O::fax, &FaxOptions::sendFax>() },
        { Section::Fax, { "--fax-gateway" }, "MODELLO",
            "l'indirizzo del gateway: {e164} è il numero come +390832123456,\n"
            "{cifre} lo stesso senza + e {nazionale} come 0832123456\n"
            "(es. {cifre}@fax.esempio.it)",
            text<&O::fax, &FaxOptions::gateway>() },
        { Section::Fax, { "--fax-subject" }, "TESTO",
            "l'oggetto dei messaggi al gateway (un codice del conto, se lo\n"
            "vuole), con {e164}, {cifre}, {nazionale} e i marcatori del prototipo",
            text<&O::fax, &FaxOptions::subject>() },
        { Section::Fax, { "--fax-queue" }, "CODA",
            "una coda fax di CUPS al posto del gateway: un lavoro per fax, con\n"
            "il numero nell'opzione phone, seguito fino alla fine",
            text<&O::fax, &FaxOptions::queue>() },

        { Section::Other, { "--quiet", "-q" }, {}, "niente riga di avanzamento né riepilogo finale",
            flag<&O::quiet>() },
        { Section::Other, { "--version" }, {}, "mostra la versione ed esce", flag<&O::version>() },
        { Section::Other, { "--help", "-h" }, {}, "mostra questo aiuto ed esce", flag<&O::help>() },
    };
}

} // namespace

// How many values the parser has to gather, derived from the placeholder: "FILE" gives 1, "DAL AL"
// gives 2 and an empty text 0. prepare() treats 1 and more than 1 differently: a single value is
// taken even if it looks like an option, several end at the next "--".
qsizetype BatchOption::valueCount() const
{
    if (isFlag())
        return 0;
    // A value that may be left out counts as one, because prepare() always supplies it, empty if
    // need be. Its brackets are tested first, so the words inside them are not counted.
    return hasOptionalValue() ? 1 : value.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// The table is built at the first call and kept until the program ends. It must stay unchanged
// after that: find() hands out pointers to its rows.
const QList<BatchOption> &BatchOption::all()
{
    static const QList<BatchOption> options = table();
    return options;
}

// Matches a spelling exactly, case and dashes included: "-q" and "--quiet" lead to the same row,
// "quiet" to none. prepare() relies on null to report an unknown option; later callers use the
// result without a test, since their names come from rows already found.
const BatchOption *BatchOption::find(const QString &name)
{
    // Built once, at the first lookup. Calling all() inside the initialiser makes sure the rows
    // exist before their addresses are stored.
    static const QHash<QString, const BatchOption *> byName = [] {
        QHash<QString, const BatchOption *> names;
        for (const BatchOption &option : all()) {
            // Every spelling gets its own entry. Spellings must be unique across the table,
            // because a later row with the same one would replace the earlier in this index.
            for (const QString &each : option.names)
                names.insert(each, &option);
        }
        return names;
    }();
    // value() returns a null pointer for a name that is not there and adds no entry to the index.
    return byName.value(name);
}
