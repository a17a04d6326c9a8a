#include "merge/batch/BatchOptions.h"

#include "merge/batch/BatchOption.h"
#include "merge/post/PostalRun.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

using Section = BatchOption::Section;

// The values of an option of several values travel to QCommandLineParser
// as one, joined by a character no argument can hold.
constexpr QChar valueSeparator = QChar::Null;

// The arguments as QCommandLineParser reads them, each option under its
// long name, after what it cannot do is done by hand: an option of several
// values (--maintenance-due DAL AL) has them joined into one; a value that
// may be left out (--print [STAMPANTE]) is always given, maybe empty; its
// mistakes (unknown options, stray arguments, a value missing at the end or
// given to a flag) it words in English only, and only once all is read,
// where the command names the first. --help and --version end the reading
// where they stand: the options before them are not read.
std::optional<QStringList> prepare(const QStringList &arguments, QString &error)
{
    QStringList prepared;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.left(equals);
        // --labels list [TESTO]: the text, unless an option, is what to look for.
        if (argument == QLatin1String("--labels") && i + 1 < arguments.size()
            && arguments.at(i + 1).trimmed().toLower() == QLatin1String("list")) {
            ++i;
            const bool text = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'));
            prepared << QStringLiteral("--labels-list") << (text ? arguments.at(++i) : QString());
            continue;
        }
        const BatchOption *option = BatchOption::find(name);
        if (!option) {
            error = argument.startsWith(QLatin1String("--"))
                ? QStringLiteral("Opzione sconosciuta: %1 (vedere --help)").arg(name)
                : QStringLiteral("Argomento non previsto: \"%1\" (vedere --help)").arg(argument);
            return std::nullopt;
        }
        if (option->isFlag()) {
            if (equals >= 0) {
                error = QStringLiteral("L'opzione %1 non vuole un valore").arg(name);
                return std::nullopt;
            }
            if (option->name() == QLatin1String("--help") || option->name() == QLatin1String("--version"))
                return QStringList { option->name() };
            prepared << option->name();
            continue;
        }
        QStringList values;
        if (equals >= 0) {
            values << argument.mid(equals + 1);
        } else if (option->hasOptionalValue()) {
            // The command takes no bare argument, so the next one, unless an
            // option, is the value.
            const bool given = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'));
            values << (given ? arguments.at(++i) : QString());
        } else if (option->valueCount() == 1) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("Manca il valore dell'opzione %1").arg(name);
                return std::nullopt;
            }
            values << arguments.at(++i);
        } else {
            // Several values end at the next option; too few, the option
            // words that mistake itself.
            while (values.size() < option->valueCount() && i + 1 < arguments.size()
                && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                values << arguments.at(++i);
        }
        prepared << option->name() << values.join(valueSeparator);
    }
    return prepared;
}

// Reads one option given, after those before it (`given`, by long name).
QString take(
    const BatchOption &option, const QStringList &values, const QSet<QString> &given, BatchOptions &options)
{
    if (!option.isFlag() && !option.repeatable && given.contains(option.name()))
        return QStringLiteral("L'opzione %1 si può dare una volta sola").arg(option.name());
    if (option.valueCount() == 1 && !option.hasOptionalValue() && values.first().trimmed().isEmpty())
        return QStringLiteral("Valore vuoto per l'opzione %1").arg(option.name());
    return option.take(options, option.name(), values);
}

// Why the paper mail options given do not go together, or empty. Places
// the envelope's window where --envelope-window asks.
QString paperMailProblem(BatchOptions &options, const QSet<QString> &given)
{
    if (options.labels && options.envelope)
        return QStringLiteral("Indicare --labels oppure --envelope, non entrambi");
    if (!options.makesLetters() && !options.split.isEmpty())
        return QStringLiteral(
            "Etichette e buste sono un solo documento: usare --out FILE o --print, non --split");
    if (!options.makesLetters() && !options.prototype.isEmpty() && !options.mail.checkReceipts)
        return QStringLiteral("Etichette e buste non usano un prototipo: togliere --prototype");
    if (options.print && !options.split.isEmpty())
        return QStringLiteral("L'opzione --print stampa un solo documento: non si combina con --split");
    if (options.print && !options.out.isEmpty()
        && QFileInfo(options.out).suffix().toLower() != QLatin1String("pdf"))
        return QStringLiteral("Con --print la copia da tenere (--out) è il PDF stampato: usare un file .pdf");
    if (!options.print
        && (given.contains(QStringLiteral("--copies")) || given.contains(QStringLiteral("--media"))
            || given.contains(QStringLiteral("--tray"))))
        return QStringLiteral("Le opzioni --copies, --media e --tray valgono solo con --print");
    if (given.contains(QStringLiteral("--labels-skip")) && !options.labels)
        return QStringLiteral("L'opzione --labels-skip vale solo con --labels");
    // Label sheets, printer offset, envelope window.
    if (options.labelsCalibrate && !options.labels)
        return QStringLiteral("L'opzione --labels-calibrate vuole il foglio: --labels FORMATO");
    if (options.labelsOffset && options.makesLetters())
        return QStringLiteral("L'opzione --labels-offset vale solo con --labels o --envelope");
    if (!options.envelopeWindow.isEmpty() && !options.envelope)
        return QStringLiteral("L'opzione --envelope-window vale solo con --envelope");
    if (options.envelope && !options.envelopeWindow.isEmpty()) {
        if (const QString problem = options.envelope->placeWindow(options.envelopeWindow); !problem.isEmpty())
            return problem;
    }
    if (options.labels)
        return PostalRun::skipProblem(*options.labels, options.labelsSkip);
    if (!options.senderFile.isEmpty() && !options.envelope)
        return QStringLiteral("L'opzione --sender-file vale solo con --envelope");
    return {};
}

// The mail options a fax run takes too: the run's own, and the gateway's server and sender.
bool sharedWithFax(const QString &name)
{
    static const QStringList shared { QStringLiteral("--from"), QStringLiteral("--reply-to"),
        QStringLiteral("--smtp"), QStringLiteral("--smtp-user"), QStringLiteral("--smtp-ca"),
        QStringLiteral("--rate"), QStringLiteral("--report"), QStringLiteral("--dry-run"),
        QStringLiteral("--resend-uncertain"), QStringLiteral("--send-again") };
    return shared.contains(name);
}

// Why the fax options given do not go together, or empty.
QString faxProblem(const BatchOptions &options, const QSet<QString> &given)
{
    const FaxOptions &fax = options.fax;
    const bool faxOptionGiven = std::any_of(given.cbegin(), given.cend(), [](const QString &name) {
        return BatchOption::find(name)->section == Section::Fax && name != QLatin1String("--send-fax");
    });
    if (faxOptionGiven && !fax.sendFax)
        return QStringLiteral("Le opzioni del fax valgono solo con --send-fax");
    if (!fax.sendFax)
        return {};
    if (options.mail.sendMail)
        return QStringLiteral("Indicare --send-mail oppure --send-fax, non entrambi");
    for (const QString &name : given) {
        if (BatchOption::find(name)->section == Section::Mail && !sharedWithFax(name))
            return QStringLiteral("L'opzione %1 vale solo con --send-mail").arg(name);
    }
    if (!fax.gateway.isEmpty() && !fax.queue.isEmpty())
        return QStringLiteral("Indicare --fax-gateway oppure --fax-queue, non entrambi");
    if (!fax.subject.isEmpty() && !fax.queue.isEmpty())
        return QStringLiteral("L'opzione --fax-subject vale solo con il gateway, non con --fax-queue");
    if (!options.makesLetters())
        return QStringLiteral("L'opzione --send-fax non si combina con --labels o --envelope");
    return {};
}

// Why the mail options given do not go together, or empty.
QString mailProblem(const MailOptions &mail, bool faxing, const QSet<QString> &given)
{
    const bool mailOptionGiven = std::any_of(given.cbegin(), given.cend(), [](const QString &name) {
        return BatchOption::find(name)->section == Section::Mail && name != QLatin1String("--send-mail")
            && name != QLatin1String("--check-receipts");
    });
    if (mail.sendMail && mail.checkReceipts)
        return QStringLiteral("Indicare --send-mail oppure --check-receipts, non entrambi");
    if (!mail.receiptsFolder.isEmpty() && !mail.checkReceipts)
        return QStringLiteral("L'opzione --receipts-folder vale solo con --check-receipts");
    if (mailOptionGiven && !mail.sendMail && !faxing && !mail.checkReceipts)
        return QStringLiteral("Le opzioni della posta valgono solo con --send-mail");
    if (mail.checkReceipts
        && (!mail.dryRun.isEmpty() || !mail.imapSent.isEmpty() || mail.resendUncertain || mail.sendAgain))
        return QStringLiteral("--check-receipts non invia nulla: non si combina con --dry-run, --imap-sent, "
                              "--resend-uncertain o --send-again");
    if (!mail.dryRun.isEmpty() && (!mail.imapSent.isEmpty() || mail.resendUncertain))
        return QStringLiteral(
            "--dry-run non invia nulla: non si combina con --imap-sent o --resend-uncertain");
    return {};
}

// Why the options given, each valid, do not make a run, or empty.
QString runProblem(BatchOptions &options, const QSet<QString> &given)
{
    // Only the check: the message texts may come along, nothing else.
    if (!options.checkPrototype.isEmpty()) {
        static const QSet<QString> allowed { QStringLiteral("--check-prototype"), QStringLiteral("--subject"),
            QStringLiteral("--body"), QStringLiteral("--attachment-name") };
        for (const QString &name : given) {
            if (!allowed.contains(name))
                return QStringLiteral("L'opzione --check-prototype controlla soltanto: si combina solo con "
                                      "--subject, --body e --attachment-name");
        }
        return {};
    }
    // Listing label sheets writes nothing; a test sheet has no clients.
    if (options.labelsList)
        return {};
    const bool noRecipient = options.given.isEmpty() && !options.selection.selectsByName()
        && !options.selection.maintenanceDue && !options.labelsCalibrate;
    const QString noRecipientError
        = QStringLiteral("Manca almeno un destinatario: indicarlo con --client ID, --clients-file FILE, "
                         "--all, --clienti, --fornitori, --prefix TESTO o --maintenance-due DAL AL");
    // Listing the equipment writes nothing: only the recipients matter.
    if (options.listEquipment)
        return noRecipient ? noRecipientError : QString();
    // Receipts are read for a mailing, or for the last days' letters.
    if (options.mail.checkReceipts && options.out.isEmpty() && !options.print)
        return mailProblem(options.mail, options.fax.sendFax, given);
    if (options.prototype.isEmpty() && options.makesLetters() && !options.labelsCalibrate)
        return QStringLiteral("Manca il prototipo: indicarlo con --prototype FILE");
    // The letters --check-receipts puts on paper are those not delivered.
    if (noRecipient && !options.mail.checkReceipts)
        return noRecipientError;
    if (!options.out.isEmpty() && !options.split.isEmpty())
        return QStringLiteral("Indicare --out FILE oppure --split CARTELLA, non entrambi");
    if (options.out.isEmpty() && options.split.isEmpty() && !options.print && !options.mail.sendMail
        && !options.fax.sendFax)
        return QStringLiteral("Manca il documento da scrivere: indicarlo con --out FILE o --split CARTELLA, "
                              "o stampare con --print");
    if (options.duplex && !options.split.isEmpty())
        return QStringLiteral("L'opzione --duplex vale solo con --out: ogni file di --split comincia già "
                              "su una pagina dispari");
    if (given.contains(QStringLiteral("--format")) && options.split.isEmpty())
        return QStringLiteral(
            "L'opzione --format vale solo con --split: con --out il formato segue l'estensione");
    if (!options.out.isEmpty()
        && !BatchOptions::outputFormats().contains(QFileInfo(options.out).suffix().toLower()))
        return QStringLiteral(
            "Formato del documento da scrivere non previsto: \"%1\" (usare .odt, .docx o .pdf)")
            .arg(options.out);
    if (const QString problem = paperMailProblem(options, given); !problem.isEmpty())
        return problem;
    if (const QString problem = faxProblem(options, given); !problem.isEmpty())
        return problem;
    if (const QString problem = mailProblem(options.mail, options.fax.sendFax, given); !problem.isEmpty())
        return problem;
    // The letters that cannot go by mail are written with --out or --split,
    // or printed; labels and envelopes are a run of their own.
    // A trial run has no effect outside its folders: paper printed now would
    // be printed again by the run that sends.
    if (!options.mail.dryRun.isEmpty() && options.print)
        return QStringLiteral("--dry-run non invia nulla: non si combina con --print (usare --out FILE)");
    if (options.mail.sendMail && !options.makesLetters())
        return QStringLiteral("L'opzione --send-mail non si combina con --labels o --envelope: etichette "
                              "e buste si fanno con un comando a parte");
    return {};
}

// --help: an option's help begins at this column, and no line of it goes
// beyond the width.
constexpr qsizetype helpColumn = 25;
constexpr qsizetype helpWidth = 95;

// The lines of `text`, each broken at spaces where, starting at `column`,
// it would go beyond the help's width.
QStringList wrapped(const QString &text, qsizetype column)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!current.isEmpty() && column + current.size() + 1 + word.size() > helpWidth) {
                lines << current;
                current.clear();
            }
            current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << current;
    }
    return lines;
}

// "  -q, --quiet", "  --out FILE", then the help at its column, or on the
// next line when the name leaves no room.
QString described(const BatchOption &option)
{
    QStringList names = option.names;
    std::stable_partition(names.begin(), names.end(),
        [](const QString &name) { return !name.startsWith(QLatin1String("--")); });
    QString text = QStringLiteral("  ") + names.join(QStringLiteral(", "));
    if (!option.isFlag())
        text += QLatin1Char(' ') + option.value;
    const QString indent(helpColumn, QLatin1Char(' '));
    text = text.size() <= helpColumn - 2 ? text.leftJustified(helpColumn) : text + QLatin1Char('\n') + indent;
    return text + wrapped(option.help, helpColumn).join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
}

// --help's parts in order: the heading above each section's options and
// the note below them.
struct HelpSection
{
    Section section;
    QString heading;
    QString note;
};

// clang-format off
const QList<HelpSection> &helpSections()
{
    static const QList<HelpSection> sections {
        { Section::Output, {}, {} },
        { Section::Recipients,
            QStringLiteral("Destinatari (si possono combinare; ogni cliente riceve una sola lettera):"),
            QStringLiteral(
                "Ordine: prima --client e --clients-file come dati, poi i promemoria per data e nome,\n"
                "poi gli altri per ragione sociale.") },
        { Section::PaperMail, QStringLiteral("Posta cartacea:"),
            QStringLiteral(
                "L'ultima riga dell'indirizzo è \"CAP LOCALITÀ SIGLA\", in maiuscolo se l'impostazione\n"
                "\"Indirizzi in maiuscolo\" della finestra è attiva (lo è se non la si spegne). I clienti\n"
                "senza CAP, località, provincia o indirizzo sono elencati (\"indirizzo incompleto\") ma\n"
                "hanno la loro etichetta o busta.\n"
                "Prima di inviare, quello che la stampante non sa fare (fronte-retro, copie, formato,\n"
                "cassetto) è segnalato e nulla è stampato. Un indirizzo (o un mittente) troppo lungo è\n"
                "rimpicciolito e, se ancora non ci sta, troncato: il comando dice di quale cliente.") },
        { Section::Mail, QStringLiteral("Invio per e-mail o PEC (--send-mail al posto di --out/--split):"),
            QStringLiteral(
                "Server, utente, mittente e limite vengono dalle impostazioni della posta di Plicora se non\n"
                "indicati. La password viene dal portachiavi del desktop, altrimenti dalla variabile\n"
                "PLICORA_SMTP_PASSWORD, altrimenti è chiesta sul terminale; mai sulla riga di comando.\n"
                "Un invio è il prototipo con i suoi testi e il mittente: ripeterlo, anche con altri\n"
                "destinatari o un altro server, non rimanda le lettere già \"inviato\"; una lettera\n"
                "rimasta \"in invio\" o senza risposta dopo il messaggio diventa \"da verificare\".\n"
                "Il codice di uscita è 0 solo se ogni lettera è stata inviata, o scritta in --out/--split\n"
                "o stampata con --print quando non si può inviare.") },
        { Section::Check,
            QStringLiteral(
                "Controllo del prototipo: prima di scrivere o inviare qualcosa, il prototipo e i testi del\n"
                "messaggio sono cercati per marcatori scritti male (//RagioneSocial\\\\, //Citta\\, /Cap\\\\,\n"
                "//Cap \\\\, un marcatore spezzato da un a capo, //SE senza //FINE\\\\): se ce ne sono, sono elencati\n"
                "su stderr e non si scrive nulla (codice 2)."),
            QStringLiteral(
                "Testo che dipende da un campo: quello tra //SE Campo\\\\ e //FINE\\\\ resta solo nelle lettere in\n"
                "cui il campo ha un valore, quello tra //SE NON Campo\\\\ e //FINE\\\\ solo dove è vuoto\n"
                "(anche nell'oggetto, nel testo e nel nome dell'allegato di --send-mail).") },
        { Section::Fax, QStringLiteral("Invio per fax (--send-fax al posto di --out/--split):"),
            QStringLiteral(
                "Gateway, oggetto, coda, regione dei numeri (IT) e opzione del numero vengono dalle\n"
                "impostazioni del fax di Plicora se non indicati; il gateway usa server, utente e\n"
                "mittente della posta, se le impostazioni del fax non ne danno altri. Un numero senza +\n"
                "o 00 è della regione delle impostazioni, ed è inviato come +39... (E.164). Con la coda,\n"
                "un lavoro completato è \"inviato\", interrotto o annullato \"rifiutato\", fermo \"da\n"
                "verificare\". Registro degli invii, ripresa e codice di uscita come per --send-mail.") },
        { Section::Other, {}, {} },
    };
    return sections;
}
// clang-format on

} // namespace

const QStringList &BatchOptions::outputFormats()
{
    static const QStringList formats { QStringLiteral("odt"), QStringLiteral("docx"), QStringLiteral("pdf") };
    return formats;
}

// clang-format off
QString BatchOptions::usage()
{
    QString text = QStringLiteral(
        "Uso: plicora-merge --prototype FILE DESTINATARI... [--archive FILE] [--equipment ID=AUTOID ...]\n"
        "                   (--out FILE [--duplex] | --split CARTELLA [--format pdf|odt|docx]) [--jobs N]\n"
        "                   [--print [STAMPANTE] [--copies N] [--media FORMATO] [--tray CASSETTO]]\n"
        "     plicora-merge (--labels FORMATO [--labels-skip N] | --envelope FORMATO [--sender-file FILE]\n"
        "                   [--envelope-window POS]) [--labels-offset X,Y]\n"
        "                   DESTINATARI... [--archive FILE] (--out FILE | --print [STAMPANTE] ...)\n"
        "     plicora-merge --labels FORMATO --labels-calibrate [--labels-offset X,Y]\n"
        "                   (--out FILE | --print [STAMPANTE] ...)\n"
        "     plicora-merge --labels list [TESTO]\n"
        "     plicora-merge --prototype FILE DESTINATARI... --send-mail [OPZIONI DELLA POSTA]\n"
        "                   [--out FILE | --split CARTELLA] [--print [STAMPANTE] ...] [--jobs N]\n"
        "     plicora-merge --check-prototype FILE [--subject TESTO] [--body FILE] [--attachment-name TESTO]\n"
        "     plicora-merge --prototype FILE DESTINATARI... --send-fax [--fax-gateway MODELLO\n"
        "                   [--fax-subject TESTO] | --fax-queue CODA] [--out FILE | --split CARTELLA]\n"
        "                   [--print [STAMPANTE] ...] [--jobs N]\n"
        "     plicora-merge --check-receipts [--prototype FILE [--client ID ...] OPZIONI DELLA POSTA]\n"
        "                   [--receipts-folder URL] [--report FILE.csv] [--out FILE | --print [STAMPANTE] ...]\n"
        "     plicora-merge --help | --version\n"
        "\n"
        "Scrive una copia compilata del prototipo per ogni destinatario: tutte in FILE (.odt, .docx\n"
        "o .pdf), separate da interruzioni di pagina, oppure una per file nella CARTELLA.\n"
        "\n");
    for (const HelpSection &section : helpSections()) {
        if (!section.heading.isEmpty())
            text += section.heading + QLatin1Char('\n');
        for (const BatchOption &option : BatchOption::all()) {
            if (option.section == section.section && option.isListed())
                text += described(option);
        }
        if (!section.note.isEmpty())
            text += wrapped(section.note, 0).join(QLatin1Char('\n')) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text + QStringLiteral(
        "Su un terminale una riga su stderr mostra l'avanzamento (\"312/1000 Rossi & Figli S.n.c.\").\n"
        "\n"
        "Codici di uscita:\n"
        "  0  documento scritto (gli avvisi su clienti e attrezzature non cambiano il codice)\n"
        "  1  prototipo, archivio, LibreOffice, stampante o documento da scrivere non utilizzabili; "
        "lettere non scritte o non inviate\n"
        "  2  opzioni non valide; un cliente indicato che non è nell'archivio; elenco dei clienti "
        "illeggibile; marcatori scritti male nel prototipo o nei testi del messaggio\n"
        "  3  nessun destinatario selezionato: nessun documento scritto\n");
}
// clang-format on

bool BatchOptions::parse(const QStringList &arguments, BatchOptions &options, QString &error)
{
    options = BatchOptions();
    error.clear();
    const std::optional<QStringList> prepared = prepare(arguments, error);
    if (!prepared)
        return false;
    QCommandLineParser parser;
    for (const BatchOption &option : BatchOption::all()) {
        QStringList names;
        for (const QString &name : option.names)
            names << name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
        // With a value name the parser expects a value, without one none.
        parser.addOption(QCommandLineOption(names, option.help, option.value));
    }
    if (!parser.parse(QStringList { QStringLiteral("plicora-merge") } + *prepared)) {
        error = parser.unknownOptionNames().isEmpty()
            ? parser.errorText()
            : QStringLiteral("Opzione sconosciuta: --%1 (vedere --help)")
                  .arg(parser.unknownOptionNames().first());
        return false;
    }
    // In the order given: the order of --client and --clients-file is the
    // order of the letters.
    QSet<QString> given;
    QHash<QString, qsizetype> taken;
    for (const QString &name : parser.optionNames()) {
        const BatchOption &option = *BatchOption::find(QStringLiteral("--") + name);
        const QStringList values = option.isFlag()
            ? QStringList()
            : parser.values(name).value(taken[name]++).split(valueSeparator);
        error = take(option, values, given, options);
        if (!error.isEmpty())
            return false;
        given.insert(option.name());
    }
    if (options.help || options.version)
        return true;
    error = runProblem(options, given);
    return error.isEmpty();
}
