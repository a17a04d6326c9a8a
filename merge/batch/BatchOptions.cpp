#include "merge/batch/BatchOptions.h"

#include "archive/core/ClientId.h"

#include <QFileInfo>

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

} // namespace

QString BatchOptions::usage()
{
    return QStringLiteral(
        "Uso: plicora-merge --prototype FILE DESTINATARI... [--archive FILE] [--equipment ID=AUTOID ...]\n"
        "                   (--out FILE [--duplex] | --split CARTELLA [--format pdf|odt|docx]) [--jobs N]\n"
        "     plicora-merge --prototype FILE DESTINATARI... --send-mail [OPZIONI DELLA POSTA]\n"
        "                   [--out FILE | --split CARTELLA] [--jobs N]\n"
        "     plicora-merge --help | --version\n"
        "\n"
        "Scrive una copia compilata del prototipo per ogni destinatario: tutte in FILE (.odt, .docx\n"
        "o .pdf), separate da interruzioni di pagina, oppure una per file nella CARTELLA.\n"
        "\n"
        "  --prototype FILE       il documento prototipo (.odt, .doc, .docx)\n"
        "  --archive FILE         l'archivio dei clienti; senza, quello che usa il programma\n"
        "  --equipment ID=AUTOID  l'attrezzatura da usare per un cliente che ne ha più d'una\n"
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
        "  1  prototipo, archivio, LibreOffice o documento da scrivere non utilizzabili; lettere non "
        "scritte o non inviate\n"
        "  2  opzioni non valide\n");
}

bool BatchOptions::parse(const QStringList &arguments, BatchOptions &options, QString &error)
{
    options = BatchOptions();
    error.clear();
    bool formatGiven = false;
    bool jobsGiven = false;
    bool stdinGiven = false;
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

    if (options.prototype.isEmpty())
        error = QStringLiteral("Manca il prototipo: indicarlo con --prototype FILE");
    else if (options.given.isEmpty() && !options.selection.selectsByName()
        && !options.selection.maintenanceDue)
        error
            = QStringLiteral("Manca almeno un destinatario: indicarlo con --client ID, --clients-file FILE, "
                             "--all, --clienti, --fornitori, --prefix TESTO o --maintenance-due DAL AL");
    else if (!options.out.isEmpty() && !options.split.isEmpty())
        error = QStringLiteral("Indicare --out FILE oppure --split CARTELLA, non entrambi");
    else if (options.out.isEmpty() && options.split.isEmpty() && !options.mail.sendMail)
        error = QStringLiteral("Manca il documento da scrivere: indicarlo con --out FILE o --split CARTELLA");
    else if (formatGiven && options.split.isEmpty())
        error = QStringLiteral(
            "L'opzione --format vale solo con --split: con --out il formato segue l'estensione");
    else if (!options.out.isEmpty() && !outputFormats.contains(QFileInfo(options.out).suffix().toLower()))
        error = QStringLiteral(
            "Formato del documento da scrivere non previsto: \"%1\" (usare .odt, .docx o .pdf)")
                    .arg(options.out);
    if (error.isEmpty())
        options.mail.check(error);
    return error.isEmpty();
}
