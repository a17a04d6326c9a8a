#include "merge/batch/BatchOptions.h"

#include "archive/core/ClientId.h"
#include "merge/post/PostalRun.h"

#include <QFileInfo>
#include <QSet>

namespace {

// A client identifier written as it is, with nothing around it.
bool isIdentifier(const QString &text)
{
    const ClientId id(text);
    return id.isValid() && id.text() == text;
}

const QStringList outputFormats { QStringLiteral("odt"), QStringLiteral("docx"), QStringLiteral("pdf") };

const QStringList flags { QStringLiteral("--all"), QStringLiteral("--clienti"),
    QStringLiteral("--fornitori") };

const QStringList valued { QStringLiteral("--prototype"), QStringLiteral("--client"),
    QStringLiteral("--archive"), QStringLiteral("--equipment"), QStringLiteral("--out"),
    QStringLiteral("--prefix"), QStringLiteral("--clients-file"), QStringLiteral("--maintenance-due"),
    QStringLiteral("--split"), QStringLiteral("--format"), QStringLiteral("--jobs") };

const QString dateHint = QStringLiteral("(usare AAAA-MM-GG o GG/MM/AAAA)");

// Paper mail: printing, labels, envelopes.
const QStringList paperMailOptions { QStringLiteral("--print"), QStringLiteral("--copies"),
    QStringLiteral("--media"), QStringLiteral("--tray"), QStringLiteral("--labels"),
    QStringLiteral("--labels-skip"), QStringLiteral("--envelope"), QStringLiteral("--sender-file") };

// Reads one paper mail option whose name is `name` (its value after "=" in
// `value` when `hasValue`), moving `i` past the values it takes.
bool parsePaperMail(const QStringList &arguments, qsizetype &i, const QString &name, QString value,
    bool hasValue, BatchOptions &options, QString &error)
{
    if (name == QLatin1String("--print")) {
        options.print = true;
        // The destination is optional: the default printer without it. The
        // command takes no other bare argument, so the next one, unless an
        // option, names it.
        if (!hasValue && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
            value = arguments.at(++i);
        options.printer = value;
        return true;
    }
    if (!hasValue) {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("Manca il valore dell'opzione %1").arg(name);
            return false;
        }
        value = arguments.at(++i);
    }
    if (value.trimmed().isEmpty()) {
        error = QStringLiteral("Valore vuoto per l'opzione %1").arg(name);
        return false;
    }
    const auto count = [&](int lowest, int highest, int &target) {
        bool ok = false;
        target = value.toInt(&ok);
        if (!ok || target < lowest || target > highest)
            error = QStringLiteral("Valore non valido per %1: \"%2\" (da %3 a %4)")
                        .arg(name, value)
                        .arg(lowest)
                        .arg(highest);
        return error.isEmpty();
    };
    if (name == QLatin1String("--copies"))
        return count(1, 999, options.printing.copies);
    if (name == QLatin1String("--labels-skip"))
        return count(0, 999, options.labelsSkip);
    if (name == QLatin1String("--media"))
        options.printing.media = value;
    else if (name == QLatin1String("--tray"))
        options.printing.tray = value;
    else if (name == QLatin1String("--sender-file"))
        options.senderFile = value;
    else if (name == QLatin1String("--labels"))
        options.labels = LabelFormat::parse(value, error);
    else
        options.envelope = EnvelopeFormat::parse(value, error);
    return error.isEmpty();
}

// Why the paper mail options given do not go together, or empty.
QString paperMailProblem(const BatchOptions &options, const QSet<QString> &given)
{
    if (options.labels && options.envelope)
        return QStringLiteral("Indicare --labels oppure --envelope, non entrambi");
    if (!options.makesLetters() && !options.split.isEmpty())
        return QStringLiteral(
            "Etichette e buste sono un solo documento: usare --out FILE o --print, non --split");
    if (!options.makesLetters() && !options.prototype.isEmpty())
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
    if (options.labels)
        return PostalRun::skipProblem(*options.labels, options.labelsSkip);
    if (!options.senderFile.isEmpty() && !options.envelope)
        return QStringLiteral("L'opzione --sender-file vale solo con --envelope");
    return {};
}

} // namespace

QString BatchOptions::usage()
{
    return QStringLiteral(
               "Uso: plicora-merge --prototype FILE DESTINATARI... [--archive FILE] [--equipment ID=AUTOID "
               "...]\n"
               "                   (--out FILE [--duplex] | --split CARTELLA [--format pdf|odt|docx]) "
               "[--jobs N]\n"
               "                   [--print [STAMPANTE] [--copies N] [--media FORMATO] [--tray CASSETTO]]\n"
               "     plicora-merge (--labels FORMATO [--labels-skip N] | --envelope DL|C5|C4 [--sender-file "
               "FILE])\n"
               "                   DESTINATARI... [--archive FILE] (--out FILE | --print [STAMPANTE] ...)\n"
               "     plicora-merge --prototype FILE DESTINATARI... --send-mail [OPZIONI DELLA POSTA]\n"
               "                   [--out FILE | --split CARTELLA] [--print [STAMPANTE] ...] [--jobs N]\n"
               "     plicora-merge --help | --version\n"
               "\n"
               "Scrive una copia compilata del prototipo per ogni destinatario: tutte in FILE (.odt, .docx\n"
               "o .pdf), separate da interruzioni di pagina, oppure una per file nella CARTELLA.\n"
               "\n"
               "  --prototype FILE       il documento prototipo (.odt, .doc, .docx)\n"
               "  --archive FILE         l'archivio dei clienti; senza, quello che usa il programma\n"
               "  --equipment ID=AUTOID  l'attrezzatura da usare per un cliente che ne ha più d'una\n"
               "  --list-equipment       elenca le attrezzature dei destinatari come ID=AUTOID (i valori\n"
               "                         per --equipment) e non scrive nulla\n"
               "  --out FILE             il documento da scrivere; il formato segue l'estensione\n"
               "  --duplex               per la stampa fronte-retro (con --out): ogni lettera comincia su\n"
               "                         una pagina dispari, dopo una pagina bianca se serve\n"
               "  --split CARTELLA       una lettera per file: \"<ID> - <RagioneSociale>.<ext>\"\n"
               "                         (promemoria: \"<ID> - <RagioneSociale> - <targa>.<ext>\")\n"
               "  --format FORMATO       il formato dei file di --split: pdf (predefinito), odt o docx\n"
               "  --jobs N               quante copie di LibreOffice al lavoro (da 1 a 8; predefinito:\n"
               "                         una per processore)\n"
               "\n"
               "Destinatari (si possono combinare; ogni cliente riceve una sola lettera):\n"
               "  --client ID            un cliente, per identificativo; si può ripetere\n"
               "  --clients-file FILE    identificativi uno per riga (\"-\": lo standard input)\n"
               "  --all                  tutti i clienti e i fornitori\n"
               "  --clienti              i clienti (Fornitore \"NO\")\n"
               "  --fornitori            i fornitori (Fornitore \"SI\")\n"
               "  --prefix TESTO         quelli la cui ragione sociale comincia per TESTO; con --clienti\n"
               "                         o --fornitori restringe la scelta\n"
               "  --maintenance-due DAL AL\n"
               "                         un promemoria per ogni attrezzatura con la prossima manutenzione\n"
               "                         tra le due date, comprese (AAAA-MM-GG o GG/MM/AAAA), compilato\n"
               "                         con quell'attrezzatura\n"
               "Ordine: prima --client e --clients-file come dati, poi i promemoria per data e nome,\n"
               "poi gli altri per ragione sociale.\n"
               "\n"
               "Posta cartacea:\n"
               "  --print [STAMPANTE]    stampa il documento (un PDF); con --out FILE.pdf ne tiene anche "
               "una\n"
               "                         copia. STAMPANTE: una coda di CUPS o un indirizzo ipp://; senza,\n"
               "                         la stampante predefinita. Con --duplex: fronte-retro, lato lungo\n"
               "  --copies N             quante copie stampare (con --print)\n"
               "  --media FORMATO        il formato della carta: A4, A5, Letter... (con --print)\n"
               "  --tray CASSETTO        il cassetto da cui prendere la carta, come lo chiama la stampante\n"
               "  --labels FORMATO       etichette con l'indirizzo invece delle lettere, una per cliente, "
               "su\n"
               "                         fogli A4: 3x7 (70 x 42,3 mm), 3x8 (70 x 37 mm), 2x7 (99,1 x 38,1 "
               "mm),\n"
               "                         2x8 (105 x 37 mm) o COLONNExRIGHE:LARGHEZZAxALTEZZA in millimetri\n"
               "  --labels-skip N        lascia vuote le prime N etichette del primo foglio (già usate)\n"
               "  --envelope DL|C5|C4    buste invece delle lettere, una per cliente, con l'indirizzo nella\n"
               "                         finestra e il mittente in alto a sinistra\n"
               "  --sender-file FILE     il mittente delle buste: righe di testo (UTF-8)\n"
               "Prima di inviare, quello che la stampante non sa fare (fronte-retro, copie, formato,\n"
               "cassetto) è segnalato e nulla è stampato. Un indirizzo troppo lungo per l'etichetta è\n"
               "rimpicciolito e, se ancora non ci sta, troncato: il comando dice di quale cliente.\n"
               "\n")
        + MailOptions::usage()
        + QStringLiteral(
            "\n"
            "  --quiet                niente riga di avanzamento né riepilogo finale\n"
            "  --version              mostra la versione ed esce\n"
            "  --help                 mostra questo aiuto ed esce\n"
            "\n"
            "Su un terminale una riga su stderr mostra l'avanzamento (\"312/1000 Rossi & Figli S.n.c.\").\n"
            "\n"
            "Codici di uscita:\n"
            "  0  documento scritto (gli avvisi su clienti e attrezzature non cambiano il codice)\n"
            "  1  prototipo, archivio, LibreOffice, stampante o documento da scrivere non utilizzabili; "
            "lettere non scritte o non inviate\n"
            "  2  opzioni non valide; un cliente indicato che non è nell'archivio; elenco dei clienti "
            "illeggibile\n"
            "  3  nessun destinatario selezionato: nessun documento scritto\n");
}

bool BatchOptions::parse(const QStringList &arguments, BatchOptions &options, QString &error)
{
    options = BatchOptions();
    error.clear();
    bool formatGiven = false;
    bool jobsGiven = false;
    bool stdinGiven = false;
    QSet<QString> paperMailGiven;
    const auto once = [&error](bool given, const QString &name) {
        if (given)
            error = QStringLiteral("L'opzione %1 si può dare una volta sola").arg(name);
        return !given;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            options.help = true;
            return true;
        }
        if (name == QLatin1String("--version")) {
            options.version = true;
            return true;
        }
        if (name == QLatin1String("--quiet") || name == QLatin1String("-q")) {
            options.quiet = true;
            continue;
        }
        if (name == QLatin1String("--list-equipment")) {
            options.listEquipment = true;
            continue;
        }
        if (name == QLatin1String("--duplex")) {
            options.duplex = true;
            continue;
        }
        if (MailOptions::isFlag(name)) {
            options.mail.take(name, {}, error);
            continue;
        }
        if (!name.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("Argomento non previsto: \"%1\" (vedere --help)").arg(name);
            return false;
        }
        QString value;
        bool hasValue = false;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            hasValue = true;
        }
        if (flags.contains(name)) {
            if (hasValue) {
                error = QStringLiteral("L'opzione %1 non vuole un valore").arg(name);
                return false;
            }
            (name == QLatin1String("--all")              ? options.selection.all
                    : name == QLatin1String("--clienti") ? options.selection.clienti
                                                         : options.selection.fornitori)
                = true;
            continue;
        }
        if (paperMailOptions.contains(name)) {
            if (!once(paperMailGiven.contains(name), name))
                return false;
            paperMailGiven.insert(name);
            if (!parsePaperMail(arguments, i, name, value, hasValue, options, error))
                return false;
            continue;
        }
        if (!valued.contains(name) && !MailOptions::isValued(name)) {
            error = QStringLiteral("Opzione sconosciuta: %1 (vedere --help)").arg(name);
            return false;
        }
        if (name == QLatin1String("--maintenance-due")) {
            if (hasValue || i + 2 >= arguments.size()) {
                error = QStringLiteral(
                    "L'opzione --maintenance-due vuole due date: --maintenance-due DAL AL %1")
                            .arg(dateHint);
                return false;
            }
            if (!once(options.selection.maintenanceDue.has_value(), name))
                return false;
            const QString fromText = arguments.at(++i);
            const QString toText = arguments.at(++i);
            const std::optional<QDate> from = RecipientSelection::parseDay(fromText);
            const std::optional<QDate> to = RecipientSelection::parseDay(toText);
            if (!from || !to) {
                error = QStringLiteral("Data non valida per --maintenance-due: \"%1\" %2")
                            .arg(from ? toText : fromText, dateHint);
                return false;
            }
            if (*from > *to) {
                error = QStringLiteral("Date di --maintenance-due in ordine inverso: %1 viene dopo %2")
                            .arg(fromText, toText);
                return false;
            }
            options.selection.maintenanceDue = DateSpan { *from, *to };
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("Manca il valore dell'opzione %1").arg(name);
                return false;
            }
            value = arguments.at(++i);
        }
        if (value.isEmpty()) {
            error = QStringLiteral("Valore vuoto per l'opzione %1").arg(name);
            return false;
        }

        if (MailOptions::isValued(name)) {
            options.mail.take(name, value, error);
            if (!error.isEmpty())
                return false;
        } else if (name == QLatin1String("--client")) {
            if (!isIdentifier(value)) {
                error = QStringLiteral("Identificativo cliente non valido: \"%1\"").arg(value);
                return false;
            }
            options.clientIds.append(value);
            options.given.append({ false, value });
        } else if (name == QLatin1String("--clients-file")) {
            if (value == QLatin1String("-")) {
                if (!once(stdinGiven, QStringLiteral("--clients-file -")))
                    return false;
                stdinGiven = true;
            }
            options.given.append({ true, value });
        } else if (name == QLatin1String("--equipment")) {
            const QStringList parts = value.split(QLatin1Char('='));
            // An equipment number is written as an identifier is.
            if (parts.size() != 2 || !isIdentifier(parts.at(0)) || !isIdentifier(parts.at(1))) {
                error = QStringLiteral("Valore non valido per --equipment: \"%1\" (atteso ID=AUTOID)")
                            .arg(value);
                return false;
            }
            options.equipment.insert(parts.at(0), parts.at(1));
        } else if (name == QLatin1String("--format")) {
            if (!once(formatGiven, name))
                return false;
            formatGiven = true;
            options.format = value.toLower();
            if (!outputFormats.contains(options.format)) {
                error = QStringLiteral("Formato non previsto per --format: \"%1\" (usare pdf, odt o docx)")
                            .arg(value);
                return false;
            }
        } else if (name == QLatin1String("--jobs")) {
            if (!once(jobsGiven, name))
                return false;
            jobsGiven = true;
            bool ok = false;
            options.jobs = value.toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > maxJobs) {
                error = QStringLiteral("Valore non valido per --jobs: \"%1\" (da 1 a %2)")
                            .arg(value)
                            .arg(maxJobs);
                return false;
            }
        } else {
            QString &single = name == QLatin1String("--prototype") ? options.prototype
                : name == QLatin1String("--archive")               ? options.archive
                : name == QLatin1String("--prefix")                ? options.selection.prefix
                : name == QLatin1String("--split")                 ? options.split
                                                                   : options.out;
            if (!once(!single.isEmpty(), name))
                return false;
            single = value;
        }
    }

    const bool noRecipient
        = options.given.isEmpty() && !options.selection.selectsByName() && !options.selection.maintenanceDue;
    const QString noRecipientError
        = QStringLiteral("Manca almeno un destinatario: indicarlo con --client ID, --clients-file FILE, "
                         "--all, --clienti, --fornitori, --prefix TESTO o --maintenance-due DAL AL");
    // Listing the equipment writes nothing: only the recipients matter.
    if (options.listEquipment) {
        if (noRecipient)
            error = noRecipientError;
        return error.isEmpty();
    }
    if (options.prototype.isEmpty() && options.makesLetters())
        error = QStringLiteral("Manca il prototipo: indicarlo con --prototype FILE");
    else if (noRecipient)
        error = noRecipientError;
    else if (!options.out.isEmpty() && !options.split.isEmpty())
        error = QStringLiteral("Indicare --out FILE oppure --split CARTELLA, non entrambi");
    else if (options.out.isEmpty() && options.split.isEmpty() && !options.print && !options.mail.sendMail)
        error = QStringLiteral("Manca il documento da scrivere: indicarlo con --out FILE o --split CARTELLA, "
                               "o stampare con --print");
    else if (options.duplex && !options.split.isEmpty())
        error = QStringLiteral("L'opzione --duplex vale solo con --out: ogni file di --split comincia già "
                               "su una pagina dispari");
    else if (formatGiven && options.split.isEmpty())
        error = QStringLiteral(
            "L'opzione --format vale solo con --split: con --out il formato segue l'estensione");
    else if (!options.out.isEmpty() && !outputFormats.contains(QFileInfo(options.out).suffix().toLower()))
        error = QStringLiteral(
            "Formato del documento da scrivere non previsto: \"%1\" (usare .odt, .docx o .pdf)")
                    .arg(options.out);
    else
        error = paperMailProblem(options, paperMailGiven);
    if (error.isEmpty())
        options.mail.check(error);
    // The letters that cannot go by mail are written with --out or --split,
    // or printed; labels and envelopes are a run of their own.
    if (error.isEmpty() && options.mail.sendMail && !options.makesLetters())
        error = QStringLiteral("L'opzione --send-mail non si combina con --labels o --envelope: etichette "
                               "e buste si fanno con un comando a parte");
    return error.isEmpty();
}
