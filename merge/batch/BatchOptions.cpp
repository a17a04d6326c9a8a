#include "merge/batch/BatchOptions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

const QStringList outputFormats { QStringLiteral("odt"), QStringLiteral("docx"), QStringLiteral("pdf") };

} // namespace

QString BatchOptions::usage()
{
    return QStringLiteral(
        "Uso: plicora-merge --prototype FILE --client ID [--client ID ...] [--archive FILE]\n"
        "                   [--equipment ID=AUTOID ...] [--quiet] --out FILE\n"
        "     plicora-merge --help | --version\n"
        "\n"
        "Scrive in FILE (.odt, .docx o .pdf) una copia compilata del prototipo per ogni cliente,\n"
        "nell'ordine dato, separate da interruzioni di pagina.\n"
        "\n"
        "  --prototype FILE       il documento prototipo (.odt, .doc, .docx)\n"
        "  --client ID            un destinatario, per identificativo; si può ripetere\n"
        "  --archive FILE         l'archivio dei clienti; senza, quello che usa il programma\n"
        "  --equipment ID=AUTOID  l'attrezzatura da usare per un cliente che ne ha più d'una\n"
        "  --out FILE             il documento da scrivere; il formato segue l'estensione\n"
        "  --quiet                niente riga di avanzamento né riepilogo finale\n"
        "  --version              mostra la versione ed esce\n"
        "  --help                 mostra questo aiuto ed esce\n"
        "\n"
        "Su un terminale una riga su stderr mostra l'avanzamento (\"312/1000 Rossi & Figli S.n.c.\").\n"
        "\n"
        "Codici di uscita:\n"
        "  0  documento scritto (gli avvisi su clienti e attrezzature non cambiano il codice)\n"
        "  1  prototipo, archivio, LibreOffice o documento da scrivere non utilizzabili\n"
        "  2  opzioni non valide\n");
}

bool BatchOptions::parse(const QStringList &arguments, BatchOptions &options, QString &error)
{
    options = BatchOptions();
    error.clear();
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
        static const QStringList known { QStringLiteral("--prototype"), QStringLiteral("--client"),
            QStringLiteral("--archive"), QStringLiteral("--equipment"), QStringLiteral("--out") };
        if (!known.contains(name)) {
            error = QStringLiteral("Opzione sconosciuta: %1 (vedere --help)").arg(name);
            return false;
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

        if (name == QLatin1String("--client")) {
            if (!isNumber(value)) {
                error = QStringLiteral("Identificativo cliente non valido: \"%1\"").arg(value);
                return false;
            }
            options.clientIds.append(value);
        } else if (name == QLatin1String("--equipment")) {
            const QStringList parts = value.split(QLatin1Char('='));
            if (parts.size() != 2 || !isNumber(parts.at(0)) || !isNumber(parts.at(1))) {
                error = QStringLiteral("Valore non valido per --equipment: \"%1\" (atteso ID=AUTOID)")
                            .arg(value);
                return false;
            }
            options.equipment.insert(parts.at(0), parts.at(1));
        } else {
            QString &single = name == QLatin1String("--prototype") ? options.prototype
                : name == QLatin1String("--archive")               ? options.archive
                                                                   : options.out;
            if (!single.isEmpty()) {
                error = QStringLiteral("L'opzione %1 si può dare una volta sola").arg(name);
                return false;
            }
            single = value;
        }
    }

    if (options.prototype.isEmpty())
        error = QStringLiteral("Manca il prototipo: indicarlo con --prototype FILE");
    else if (options.clientIds.isEmpty())
        error = QStringLiteral("Manca almeno un destinatario: indicarlo con --client ID");
    else if (options.out.isEmpty())
        error = QStringLiteral("Manca il documento da scrivere: indicarlo con --out FILE");
    else if (!outputFormats.contains(QFileInfo(options.out).suffix().toLower()))
        error = QStringLiteral(
            "Formato del documento da scrivere non previsto: \"%1\" (usare .odt, .docx o .pdf)")
                    .arg(options.out);
    return error.isEmpty();
}
