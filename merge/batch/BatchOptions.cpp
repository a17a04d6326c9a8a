#include "merge/batch/BatchOptions.h"

#include "archive/core/ClientId.h"
#include "merge/post/PostSettings.h"
#include "merge/post/PostalRun.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// A client identifier written as it is, with nothing around it.
bool isIdentifier(const QString &text)
{
    const ClientId id(text);
    return id.isValid() && id.text() == text;
}

const QStringList outputFormats { QStringLiteral("odt"), QStringLiteral("docx"), QStringLiteral("pdf") };

const QString helpOption = QStringLiteral("--help");
const QString versionOption = QStringLiteral("--version");
const QString maintenanceDue = QStringLiteral("--maintenance-due");
const QString printOption = QStringLiteral("--print");

// Options without a value.
const QStringList &flags()
{
    static const QStringList all = QStringList { helpOption, versionOption, QStringLiteral("--quiet"),
        QStringLiteral("--list-equipment"), QStringLiteral("--duplex"), QStringLiteral("--all"),
        QStringLiteral("--clienti"), QStringLiteral("--fornitori"), QStringLiteral("--labels-calibrate") }
        + MailOptions::flagOptions();
    return all;
}

// Paper mail: printing, labels, envelopes. The destination of --print may
// be left out; given, it is always read after "=".
const QStringList paperMailOptions { printOption, QStringLiteral("--copies"), QStringLiteral("--media"),
    QStringLiteral("--tray"), QStringLiteral("--labels"), QStringLiteral("--labels-skip"),
    QStringLiteral("--envelope"), QStringLiteral("--sender-file"), QStringLiteral("--labels-offset"),
    QStringLiteral("--envelope-window") };

// Options with a value (--maintenance-due, with two, is read by hand).
const QStringList &valued()
{
    static const QStringList all = QStringList { QStringLiteral("--prototype"), QStringLiteral("--client"),
        QStringLiteral("--archive"), QStringLiteral("--equipment"), QStringLiteral("--out"),
        QStringLiteral("--prefix"), QStringLiteral("--clients-file"), QStringLiteral("--split"),
        QStringLiteral("--format"), QStringLiteral("--jobs") }
        + paperMailOptions + MailOptions::valuedOptions();
    return all;
}

const QHash<QString, QString> shortNames { { QStringLiteral("-h"), helpOption },
    { QStringLiteral("-q"), QStringLiteral("--quiet") } };

const QString dateHint = QStringLiteral("(usare AAAA-MM-GG o GG/MM/AAAA)");

// What has been given already, for the options that take one value.
struct Seen
{
    bool format = false;
    bool jobs = false;
    bool standardInput = false;
    QSet<QString> paperMail;
};

bool once(bool given, const QString &name, QString &error)
{
    if (given)
        error = QStringLiteral("L'opzione %1 si può dare una volta sola").arg(name);
    return !given;
}

// --maintenance-due DAL AL, the dates after `at` in `arguments`.
bool readMaintenanceDue(const QStringList &arguments, qsizetype at, BatchOptions &options, QString &error)
{
    if (arguments.at(at) != maintenanceDue || at + 2 >= arguments.size()) {
        error = QStringLiteral("L'opzione --maintenance-due vuole due date: --maintenance-due DAL AL %1")
                    .arg(dateHint);
        return false;
    }
    if (!once(options.selection.maintenanceDue.has_value(), maintenanceDue, error))
        return false;
    const QString fromText = arguments.at(at + 1);
    const QString toText = arguments.at(at + 2);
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
    return true;
}

// The arguments as QCommandLineParser reads them, after what it cannot do
// is done by hand: --maintenance-due takes two values and is read here; the
// destination of --print may be left out; its mistakes (unknown options,
// stray arguments, a value missing at the end or given to a flag) it words
// in English only, and only once all is read, where the command names the
// first. --help and --version end the reading where they stand.
std::optional<QStringList> prepare(const QStringList &arguments, BatchOptions &options, QString &error)
{
    QStringList prepared;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = shortNames.value(arguments.at(i), arguments.at(i));
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (argument == helpOption || argument == versionOption)
            return prepared << argument;
        if (!argument.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("Argomento non previsto: \"%1\" (vedere --help)").arg(argument);
            return std::nullopt;
        }
        if (name == maintenanceDue) {
            if (!readMaintenanceDue(arguments, i, options, error))
                return std::nullopt;
            i += 2;
        } else if (argument == QLatin1String("--labels") && i + 1 < arguments.size()
            && arguments.at(i + 1).trimmed().toLower() == QLatin1String("list")) {
            // --labels list [TEXT]: the text, unless an option, is what to look for.
            ++i;
            const bool text = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'));
            options.labelsList = text ? arguments.at(++i) : QString();
        } else if (argument == printOption) {
            // The command takes no other bare argument, so the next one,
            // unless an option, names the printer.
            const bool named = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'));
            prepared << printOption + QLatin1Char('=') + (named ? arguments.at(++i) : QString());
        } else if (flags().contains(name) && name != argument) {
            error = QStringLiteral("L'opzione %1 non vuole un valore").arg(name);
            return std::nullopt;
        } else if (!flags().contains(name) && !valued().contains(name)) {
            error = QStringLiteral("Opzione sconosciuta: %1 (vedere --help)").arg(name);
            return std::nullopt;
        } else if (valued().contains(argument)) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("Manca il valore dell'opzione %1").arg(argument);
                return std::nullopt;
            }
            prepared << argument << arguments.at(++i);
        } else {
            prepared << argument;
        }
    }
    return prepared;
}

// Reads one paper mail option.
bool takePaperMail(const QString &name, const QString &value, BatchOptions &options, QString &error)
{
    if (name == printOption) {
        options.print = true;
        options.printer = value; // empty: the default printer
        return true;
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
    else if (name == QLatin1String("--labels-offset"))
        options.labelsOffset = PostSettings::parseOffset(value, error);
    else if (name == QLatin1String("--envelope-window"))
        options.envelopeWindow = value;
    else
        options.envelope = EnvelopeFormat::parse(value, error);
    return error.isEmpty();
}

// Reads one option without a value.
void takeFlag(const QString &name, BatchOptions &options, QString &error)
{
    if (name == QLatin1String("--quiet"))
        options.quiet = true;
    else if (name == QLatin1String("--list-equipment"))
        options.listEquipment = true;
    else if (name == QLatin1String("--duplex"))
        options.duplex = true;
    else if (name == QLatin1String("--all"))
        options.selection.all = true;
    else if (name == QLatin1String("--clienti"))
        options.selection.clienti = true;
    else if (name == QLatin1String("--fornitori"))
        options.selection.fornitori = true;
    else if (name == QLatin1String("--labels-calibrate"))
        options.labelsCalibrate = true;
    else
        options.mail.take(name, {}, error);
}

// Reads one option and its value.
bool takeValue(const QString &name, const QString &value, BatchOptions &options, Seen &given, QString &error)
{
    if (paperMailOptions.contains(name)) {
        if (!once(given.paperMail.contains(name), name, error))
            return false;
        given.paperMail.insert(name);
        return takePaperMail(name, value, options, error);
    }
    if (value.isEmpty()) {
        error = QStringLiteral("Valore vuoto per l'opzione %1").arg(name);
        return false;
    }
    if (MailOptions::valuedOptions().contains(name)) {
        options.mail.take(name, value, error);
        return error.isEmpty();
    }
    if (name == QLatin1String("--client")) {
        if (!isIdentifier(value)) {
            error = QStringLiteral("Identificativo cliente non valido: \"%1\"").arg(value);
            return false;
        }
        options.clientIds.append(value);
        options.given.append({ false, value });
    } else if (name == QLatin1String("--clients-file")) {
        if (value == QLatin1String("-")) {
            if (!once(given.standardInput, QStringLiteral("--clients-file -"), error))
                return false;
            given.standardInput = true;
        }
        options.given.append({ true, value });
    } else if (name == QLatin1String("--equipment")) {
        const QStringList parts = value.split(QLatin1Char('='));
        // An equipment number is written as an identifier is.
        if (parts.size() != 2 || !isIdentifier(parts.at(0)) || !isIdentifier(parts.at(1))) {
            error = QStringLiteral("Valore non valido per --equipment: \"%1\" (atteso ID=AUTOID)").arg(value);
            return false;
        }
        options.equipment.insert(parts.at(0), parts.at(1));
    } else if (name == QLatin1String("--format")) {
        if (!once(given.format, name, error))
            return false;
        given.format = true;
        options.format = value.toLower();
        if (!outputFormats.contains(options.format)) {
            error = QStringLiteral("Formato non previsto per --format: \"%1\" (usare pdf, odt o docx)")
                        .arg(value);
            return false;
        }
    } else if (name == QLatin1String("--jobs")) {
        if (!once(given.jobs, name, error))
            return false;
        given.jobs = true;
        bool ok = false;
        options.jobs = value.toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > BatchOptions::maxJobs) {
            error = QStringLiteral("Valore non valido per --jobs: \"%1\" (da 1 a %2)")
                        .arg(value)
                        .arg(BatchOptions::maxJobs);
            return false;
        }
    } else {
        QString &single = name == QLatin1String("--prototype") ? options.prototype
            : name == QLatin1String("--archive")               ? options.archive
            : name == QLatin1String("--prefix")                ? options.selection.prefix
            : name == QLatin1String("--split")                 ? options.split
                                                               : options.out;
        if (!once(!single.isEmpty(), name, error))
            return false;
        single = value;
    }
    return true;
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
    // Label sheets, printer offset, envelope window.
    if (options.labelsCalibrate && !options.labels)
        return QStringLiteral("L'opzione --labels-calibrate vuole il foglio: --labels FORMATO");
    if (options.labelsOffset && options.makesLetters())
        return QStringLiteral("L'opzione --labels-offset vale solo con --labels o --envelope");
    if (!options.envelopeWindow.isEmpty() && !options.envelope)
        return QStringLiteral("L'opzione --envelope-window vale solo con --envelope");
    if (options.envelope && !options.envelopeWindow.isEmpty())
        return options.envelope->placeWindow(options.envelopeWindow);
    if (options.labels)
        return PostalRun::skipProblem(*options.labels, options.labelsSkip);
    if (!options.senderFile.isEmpty() && !options.envelope)
        return QStringLiteral("L'opzione --sender-file vale solo con --envelope");
    return {};
}

} // namespace

// clang-format off
QString BatchOptions::usage()
{
    return QStringLiteral(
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
        "  --print [STAMPANTE]    stampa il documento (un PDF); con --out FILE.pdf ne tiene anche una\n"
        "                         copia. STAMPANTE: una coda di CUPS o un indirizzo ipp://; senza,\n"
        "                         la stampante predefinita. Con --duplex: fronte-retro, lato lungo\n"
        "  --copies N             quante copie stampare (con --print)\n"
        "  --media FORMATO        il formato della carta: A4, A5, Letter... (con --print)\n"
        "  --tray CASSETTO        il cassetto da cui prendere la carta, come lo chiama la stampante\n"
        "  --labels FORMATO       etichette con l'indirizzo invece delle lettere, una per cliente, su\n"
        "                         fogli A4: 3x7 (70 x 42,3 mm), 3x8 (70 x 37 mm), 2x8 (105 x 37 mm) o\n"
        "                         COLONNExRIGHE:LARGHEZZAxALTEZZA, affiancate e centrate; 2x7 (99,1 x\n"
        "                         38,1 mm, come Avery L7163);\n"
        "                         COLONNExRIGHE:LARGHEZZAxALTEZZA:SINISTRAxALTO:PASSOxPASSO\n"
        "                         con la prima etichetta e il passo, in millimetri\n"
        "                         (3x7:63,5x38,1:7,5x15,5:66x38,1); oppure il codice del foglio nel\n"
        "                         catalogo di glabels-data: \"Avery L7160\", L7160\n"
        "  --labels list [TESTO]  elenca i fogli A4 del catalogo che contengono TESTO ed esce\n"
        "  --labels-skip N        lascia vuote le prime N etichette del primo foglio (già usate)\n"
        "  --labels-offset X,Y    sposta etichette e buste di X mm a destra e Y mm in basso (anche\n"
        "                         negativi: 2,-1.5) per la stampante di --print (senza, quella\n"
        "                         predefinita); lo scostamento è tenuto per quella stampante\n"
        "  --labels-calibrate     invece delle etichette, un foglio di prova del formato di --labels:\n"
        "                         i bordi delle etichette e una scala in millimetri in ogni angolo,\n"
        "                         per leggere lo scostamento della stampante (nessun destinatario)\n"
        "  --envelope FORMATO     buste invece delle lettere, una per cliente, con l'indirizzo nella\n"
        "                         finestra e il mittente in alto a sinistra: DL (220 x 110 mm),\n"
        "                         C5/6 (229 x 114 mm), C6 (162 x 114 mm), C5 (229 x 162 mm),\n"
        "                         C4 (324 x 229 mm)\n"
        "  --envelope-window POS  la finestra di 90 x 45 mm: right (a destra, predefinita), left (a\n"
        "                         sinistra) o X,Y, il suo angolo in alto a sinistra in millimetri\n"
        "  --sender-file FILE     il mittente delle buste: righe di testo (UTF-8)\n"
        "L'ultima riga dell'indirizzo è \"CAP LOCALITÀ SIGLA\", in maiuscolo se l'impostazione\n"
        "\"Indirizzi in maiuscolo\" della finestra è attiva (lo è se non la si spegne). I clienti\n"
        "senza CAP, località, provincia o indirizzo sono elencati (\"indirizzo incompleto\") ma\n"
        "hanno la loro etichetta o busta.\n"
        "Prima di inviare, quello che la stampante non sa fare (fronte-retro, copie, formato,\n"
        "cassetto) è segnalato e nulla è stampato. Un indirizzo (o un mittente) troppo lungo è\n"
        "rimpicciolito e, se ancora non ci sta, troncato: il comando dice di quale cliente.\n"
        "\n")
        + MailOptions::usage()
        + QStringLiteral("\n"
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
// clang-format on

bool BatchOptions::parse(const QStringList &arguments, BatchOptions &options, QString &error)
{
    options = BatchOptions();
    error.clear();
    const std::optional<QStringList> prepared = prepare(arguments, options, error);
    if (!prepared)
        return false;
    QCommandLineParser parser;
    for (const QString &flag : flags())
        parser.addOption(QCommandLineOption(flag.mid(2)));
    for (const QString &option : valued())
        parser.addOption(QCommandLineOption(option.mid(2), QString(), QStringLiteral("valore")));
    if (!parser.parse(QStringList { QStringLiteral("plicora-merge") } + *prepared)) {
        error = parser.unknownOptionNames().isEmpty()
            ? parser.errorText()
            : QStringLiteral("Opzione sconosciuta: --%1 (vedere --help)")
                  .arg(parser.unknownOptionNames().first());
        return false;
    }
    if (parser.isSet(helpOption.mid(2)) || parser.isSet(versionOption.mid(2))) {
        (parser.isSet(helpOption.mid(2)) ? options.help : options.version) = true;
        return true;
    }
    // In the order given: the order of --client and --clients-file is the
    // order of the letters.
    Seen given;
    QHash<QString, qsizetype> taken;
    for (const QString &option : parser.optionNames()) {
        const QString name = QStringLiteral("--") + option;
        if (flags().contains(name)) {
            takeFlag(name, options, error);
        } else if (!takeValue(name, parser.values(option).value(taken[option]++), options, given, error)) {
            return false;
        }
        if (!error.isEmpty())
            return false;
    }

    // Listing label sheets writes nothing; a test sheet has no clients.
    if (options.labelsList)
        return true;
    const bool noRecipient = options.given.isEmpty() && !options.selection.selectsByName()
        && !options.selection.maintenanceDue && !options.labelsCalibrate;
    const QString noRecipientError
        = QStringLiteral("Manca almeno un destinatario: indicarlo con --client ID, --clients-file FILE, "
                         "--all, --clienti, --fornitori, --prefix TESTO o --maintenance-due DAL AL");
    // Listing the equipment writes nothing: only the recipients matter.
    if (options.listEquipment) {
        if (noRecipient)
            error = noRecipientError;
        return error.isEmpty();
    }
    if (options.prototype.isEmpty() && options.makesLetters() && !options.labelsCalibrate)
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
    else if (given.format && options.split.isEmpty())
        error = QStringLiteral(
            "L'opzione --format vale solo con --split: con --out il formato segue l'estensione");
    else if (!options.out.isEmpty() && !outputFormats.contains(QFileInfo(options.out).suffix().toLower()))
        error = QStringLiteral(
            "Formato del documento da scrivere non previsto: \"%1\" (usare .odt, .docx o .pdf)")
                    .arg(options.out);
    else
        error = paperMailProblem(options, given.paperMail);
    if (error.isEmpty())
        options.mail.check(error);
    // The letters that cannot go by mail are written with --out or --split,
    // or printed; labels and envelopes are a run of their own.
    // A trial run has no effect outside its folders: paper printed now would
    // be printed again by the run that sends.
    if (error.isEmpty() && !options.mail.dryRun.isEmpty() && options.print)
        error = QStringLiteral("--dry-run non invia nulla: non si combina con --print (usare --out FILE)");
    if (error.isEmpty() && options.mail.sendMail && !options.makesLetters())
        error = QStringLiteral("L'opzione --send-mail non si combina con --labels o --envelope: etichette "
                               "e buste si fanno con un comando a parte");
    return error.isEmpty();
}
