/*
 * Builds two linked tables, "clienti" and "auto", from fixed word lists and random digits.
 * syntheticArchive makes one Generator and passes it by reference to client and then to equipment,
 * so the whole archive comes from a single stream of numbers. A draw moves that stream on, so
 * adding, removing or reordering one changes the values drawn after it. The client rows are made
 * first and numbered from 1, and the equipment rows then refer to those numbers.
 */
#include "tools/jetwriter/ArchiveSchema.h"

#include <QHash>
#include <QMap>
#include <random>

// A large made-up archive for benchmarks. The same arguments always give the
// same rows: the generator is std::mt19937 (fully specified by the standard)
// with a fixed seed, and only its raw output is used.
namespace jet {

namespace {

// The size and order of these lists are part of the result: pick takes a draw modulo the list's
// length, so one more entry changes which names the same draws give.
const char *const Surnames[] = {
    "Rossi",
    "Russo",
    "Ferrari",
    "Esposito",
    "Bianchi",
    "Romano",
    "Colombo",
    "Ricci",
    "Marino",
    "Greco",
    "Bruno",
    "Gallo",
    "Conti",
    "De Luca",
    "Mancini",
    "Costa",
    "Giordano",
    "Rizzo",
    "Lombardi",
    "Moretti",
    "Barbieri",
    "Fontana",
    "Santoro",
    "Mariani",
    "Rinaldi",
    "Caruso",
    "Ferrara",
    "Galli",
    "Martini",
    "Leone",
    "Longo",
    "Gentile",
    "Martinelli",
    "Vitale",
    "Lombardo",
    "Serra",
    "Coppola",
    "De Santis",
    "D'Angelo",
    "Marchetti",
    "Parisi",
    "Villa",
    "Conte",
    "Ferraro",
    "Ferri",
    "Fabbri",
    "Bianco",
    "Marini",
    "Grasso",
    "Valentini",
    "Messina",
    "Sala",
    "De Angelis",
    "Gatti",
    "Pellegrini",
    "Palumbo",
    "Sanna",
    "Farina",
    "Rizzi",
    "Monti",
    "Cattaneo",
    "Morelli",
    "Amato",
    "Silvestri",
    "Mazza",
    "Testa",
    "Grassi",
    "Pellegrino",
    "Carbone",
    "Giuliani",
    "Benedetti",
    "Barone",
    "Rossetti",
    "Caputo",
    "Montanari",
    "Guerra",
    "Palmieri",
    "Bernardi",
    "Martino",
    "Fiore",
    "Quarta",
    "Zecca",
    "Negro",
    "Schirinzi",
    "Mancarella",
    "Cavallo",
    "Perrone",
    "Stasi",
    "Ólafsson",
    "Ünal",
    "Çelik",
    "Nuñez",
    "Østergaard",
    "Żak",
    "Ibáñez",
    "Yilmaz",
};

const char *const FirstNames[] = {
    "Giovanni",
    "Maria",
    "Giuseppe",
    "Anna",
    "Antonio",
    "Rosa",
    "Luca",
    "Francesca",
    "Marco",
    "Chiara",
    "Salvatore",
    "Paola",
    "Andrea",
    "Giulia",
    "Pietro",
    "Elena",
    "Cosimo",
    "Lucia",
    "Vito",
    "Teresa",
    "Oronzo",
    "Carmela",
    "Nicola",
    "Sara",
    "Donato",
    "Irene",
    "Fabio",
    "Nicole",
    "Dario",
    "Federica",
    "Ugo",
    "Zaira",
};

const char *const Activities[] = {
    "Autofficina",
    "Carrozzeria",
    "Elettrauto",
    "Gommista",
    "Ferramenta",
    "Idraulica",
    "Impianti Elettrici",
    "Autotrasporti",
    "Costruzioni",
    "Panificio",
    "Pasticceria",
    "Ottica",
    "Farmacia",
    "Studio Tecnico",
    "Falegnameria",
    "Vetreria",
    "Tipografia",
    "Lavanderia",
    "Trattoria",
    "Albergo",
    "Agenzia Viaggi",
    "Assicurazioni",
    "Cartoleria",
    "Oleificio",
    "Cantina",
    "Noleggio Auto",
    "Autoscuola",
    "Ricambi Auto",
    "Spedizioni",
    "Macelleria",
    "Caseificio",
    "Serramenti",
    "Climatizzazione",
    "Giardinaggio",
    "Pulizie",
    "Informatica",
    "Edilizia",
    "Officina Meccanica",
    "Distribuzione Carburanti",
    "Zootecnia",
};

const char *const LegalForms[] = {
    "S.r.l.",
    "S.p.A.",
    "S.n.c.",
    "S.a.s.",
    "s.r.l.s.",
    "& C.",
    "& Figli",
    "Soc. Coop.",
};

// One draw picks a whole Town, so that name, province and cap in a client row belong together.
struct Town
{
    const char *name;
    const char *province;
    // Kept as text, since a number would lose the leading zeros of "00185" or "09124".
    const char *cap;
};

// Ten of the thirty entries are in LE, so about a third of the clients land there.
const Town Towns[] = {
    { "Lecce", "LE", "73100" },
    { "Nardò", "LE", "73048" },
    { "Gallipoli", "LE", "73014" },
    { "Galatina", "LE", "73013" },
    { "Maglie", "LE", "73024" },
    { "Otranto", "LE", "73028" },
    { "Tricase", "LE", "73039" },
    { "Casarano", "LE", "73042" },
    { "Copertino", "LE", "73043" },
    { "Galatone", "LE", "73044" },
    { "Brindisi", "BR", "72100" },
    { "Mesagne", "BR", "72023" },
    { "Ostuni", "BR", "72017" },
    { "Taranto", "TA", "74123" },
    { "Martina Franca", "TA", "74015" },
    { "Bari", "BA", "70121" },
    { "Altamura", "BA", "70022" },
    { "Monopoli", "BA", "70043" },
    { "Foggia", "FG", "71121" },
    { "Matera", "MT", "75100" },
    { "Potenza", "PZ", "85100" },
    { "Napoli", "NA", "80133" },
    { "Roma", "RM", "00185" },
    { "Milano", "MI", "20121" },
    { "Torino", "TO", "10121" },
    { "Bologna", "BO", "40121" },
    { "Firenze", "FI", "50122" },
    { "Palermo", "PA", "90133" },
    { "Cagliari", "CA", "09124" },
    { "Bolzano", "BZ", "39100" },
};

const char *const Streets[] = {
    "Via Roma",
    "Via Garibaldi",
    "Corso Vittorio Emanuele",
    "Via Mazzini",
    "Piazza Duomo",
    "Via Dante",
    "Viale della Libertà",
    "Via San Francesco",
    "Via Lecce",
    "Via del Mare",
    "Via Trieste",
    "Via Verdi",
    "Via Cavour",
    "Contrada Serra",
    "Zona Industriale",
};

// The last two entries hold CR LF line breaks, so some of the memo values run over several lines.
const char *const Notes[] = {
    "Pagamento a 30 giorni.",
    "Preferisce essere contattato via e-mail.",
    "Cliente stagionale.",
    "Chiede sempre il preventivo scritto.",
    "Fatturare alla sede legale.",
    "Consegne solo al mattino.\r\nCitofono: interno 2.",
    "Sconto 5% concordato.\r\nVerificare il fido prima di nuovi ordini.\r\nReferente: ufficio acquisti.",
};

const char *const Models[] = {
    "Fiat Panda 1.2",
    "Fiat Punto 1.3 Multijet",
    "Fiat Ducato 2.3",
    "Fiat Doblò 1.6",
    "Volkswagen Golf 1.6",
    "Volkswagen Polo 1.0",
    "Ford Transit 2.0",
    "Ford Fiesta 1.1",
    "Renault Clio 1.5 dCi",
    "Renault Master 2.3",
    "Peugeot 208 1.2",
    "Peugeot Boxer 2.2",
    "Citroën C3 1.2",
    "Citroën Jumper 2.2",
    "Opel Corsa 1.4",
    "Opel Vivaro 1.6",
    "Toyota Yaris Hybrid",
    "Iveco Daily 35C15",
    "Mercedes Sprinter 316",
    "Alfa Romeo Giulia 2.2",
    "Lancia Ypsilon 1.2",
    "Dacia Duster 1.5",
    "Piaggio Porter 1.3",
    "Piaggio Ape 50",
    "Scania R450",
    "Volvo FH 500",
    "Trattore Landini 4-080",
    "Muletto Linde H25",
    "Caldaia a condensazione 24 kW",
    "Gruppo elettrogeno 10 kVA",
    "Compressore 500 l",
    "Ponte sollevatore 3,5 t",
};

// Drawn independently of Models, so a row can pair a boiler with "Auto aziendale". Nothing in the
// data links the two.
const char *const Details[] = {
    "Auto aziendale",
    "Furgone",
    "Autocarro",
    "Auto di cortesia",
    "Mezzo d'opera",
    "Attrezzatura d'officina",
    "Noleggio lungo termine",
    "Veicolo commerciale",
    "Impianto fisso",
    "Auto del titolare",
};

const char *const EquipmentNotes[] = {
    "Tagliando ogni 20.000 km.",
    "Revisione biennale.",
    "Cambio gomme stagionale.",
    "Garanzia estesa fino a fine anno.",
    "Controllo annuale obbligatorio.\r\nConservare il libretto in ufficio.",
};

// The one source of randomness. Hand it on by reference: a copy would carry its own engine state
// and repeat the same draws.
class Generator
{
public:
    // Gives 0 to limit - 1. The limit must not be 0, as the remainder would be undefined. A plain
    // remainder is used because the results of std::uniform_int_distribution differ between
    // standard libraries.
    quint32 below(quint32 limit) { return m_engine() % limit; }
    // Takes one draw whatever the outcome. With 15, the draws 0 to 14 out of 0 to 99 pass; 0 never
    // passes and 100 always does.
    bool chance(int percent) { return below(100) < quint32(percent); }
    // N is deduced from the array, so the draw stays within bounds when a list grows or shrinks.
    template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }
    // The lists hold accented letters such as "Nardò", so the string literals have to reach the
    // program as UTF-8.
    QString text(const char *utf8) { return QString::fromUtf8(utf8); }
    // Returns text rather than a number, so leading zeros stay and the length is exactly count:
    // digits(3) may give "007".
    QString digits(int count)
    {
        QString result;
        for (int i = 0; i < count; ++i)
            result += QChar(u'0' + below(10));
        return result;
    }
    QString letters(int count)
    {
        QString result;
        for (int i = 0; i < count; ++i)
            result += QChar(u'A' + below(26));
        return result;
    }
    // The day falls within years * 365 days from 1 January of firstYear. Leap days are not
    // counted, so the range stops a little early: 1995 with 31 years has offsets 0 to 11314 and
    // ends on 23 December 2025. With a time, the hour is 7 to 18 and the minute a quarter; without
    // one it is midnight and the time takes no draws.
    QDateTime dateTime(int firstYear, int years, bool withTime)
    {
        const QDate day = QDate(firstYear, 1, 1).addDays(below(years * 365));
        return QDateTime(day, withTime ? QTime(7 + below(12), below(4) * 15) : QTime(0, 0));
    }

private:
    // Another seed gives a different archive, so figures measured before and after such a change
    // do not compare.
    std::mt19937 m_engine { 20261216u };
};

// Parts are drawn in a list so the draws happen in a fixed order
// (the operands of + have none).
QString joined(const QStringList &parts, const QString &separator = QStringLiteral(" "))
{
    return parts.join(separator);
}

// Four equally likely shapes, for example "Ottica Rossi", "Rossi Ottica S.r.l.", "Rossi Anna" and
// "Ottica di Rossi Anna". They use different numbers of draws, so the shape chosen also affects
// the values that follow.
QString companyName(Generator &random)
{
    QString name;
    switch (random.below(4)) {
    case 0:
        name = joined({ random.text(random.pick(Activities)), random.text(random.pick(Surnames)) });
        break;
    case 1:
        name = joined({ random.text(random.pick(Surnames)), random.text(random.pick(Activities)),
            random.text(random.pick(LegalForms)) });
        break;
    case 2: // a private person
        name = joined({ random.text(random.pick(Surnames)), random.text(random.pick(FirstNames)) });
        break;
    default:
        name = joined({ random.text(random.pick(Activities)), QStringLiteral("di"),
            random.text(random.pick(Surnames)), random.text(random.pick(FirstNames)) });
        break;
    }
    // About 3 names in 100 start with a small letter. Indexing the first character is valid
    // because each branch above leaves a non-empty name.
    if (random.chance(3))
        name[0] = name[0].toLower();
    return name;
}

// Builds one row by position, so the values have to stay in the order of clientiColumns(). The id
// appears in several of them: 42 gives the code "C000042", or "F000042" for a supplier, the number
// 1042 and the ending of the mailbox name.
QVariantList client(Generator &random, int id)
{
    // Town, supplier, name and phone prefix are drawn ahead of the row because they are used more
    // than once or feed other values.
    const Town &town = random.pick(Towns);
    const bool supplier = random.chance(15);
    const QString name = companyName(random);
    // Takes the first word only, in lower case and without apostrophes: "D'Angelo Anna" gives
    // "dangelo" and "De Luca Vito" gives "de". Many clients share such a word, and the id added
    // later keeps the addresses distinct.
    const QString mailbox = name.section(u' ', 0, 0).toLower().remove(u'\'');
    // Yields a null QVariant when the chance fails. The value is an argument, so its draws are
    // made before the chance is tested, even for a value that is then dropped. The percentage can
    // therefore be changed without shifting the stream.
    auto optional = [&random](int percent, const QVariant &value) {
        return random.chance(percent) ? value : QVariant();
    };
    // Shared by both phone numbers of the client, as in "0832 123456" and "0832 654321".
    const QString phonePrefix = QStringLiteral("08") + random.digits(2) + u' ';
    return {
        id,
        name,
        joined({ random.text(random.pick(Streets)), QString::number(1 + random.below(200)) },
            QStringLiteral(", ")),
        random.text(town.name),
        random.text(town.province),
        random.text(town.cap),
        optional(90, random.digits(11)),
        joined({ random.letters(6), random.digits(2), random.letters(1), random.digits(2), random.letters(1),
                   random.digits(3), random.letters(1) },
            QString()),
        optional(85, phonePrefix + random.digits(6)),
        optional(30, phonePrefix + random.digits(6)),
        optional(60, joined({ QStringLiteral("3") + random.digits(2), random.digits(7) })),
        optional(70, random.text(random.pick(Notes))),
        optional(75, mailbox + QStringLiteral("%1@posta.example").arg(id)),
        QStringLiteral("%1%2").arg(QChar(supplier ? u'F' : u'C')).arg(id, 6, 10, QLatin1Char('0')),
        1000 + id,
        supplier ? QStringLiteral("SI") : QStringLiteral("NO"),
        optional(95, random.dateTime(1995, 31, random.chance(50))),
        optional(60, double(random.below(500)) * 100.0),
        random.chance(95),
    };
}

// One row in the order of autoColumns(). The note is drawn only when its chance passes, unlike the
// values that go through optional in client, so rows use up different numbers of draws.
QVariantList equipment(Generator &random, int clientId, int number)
{
    // Stays null for about one row in five. The other dates lie between 2024 and the end of 2028,
    // and about a tenth of them carry a time of day.
    QVariant date;
    if (!random.chance(20))
        date = random.dateTime(2024, 5, random.chance(10));
    return {
        clientId,
        random.text(random.pick(Models)),
        random.text(random.pick(Details)),
        joined({ random.letters(3), random.digits(14) }, QString()),
        random.chance(50) ? QVariant(random.text(random.pick(EquipmentNotes))) : QVariant(),
        number,
        joined({ random.letters(2), random.digits(3), random.letters(2) }, QString()),
        date,
    };
}

} // namespace

// The generator starts afresh on each call. Clients come first in the stream, so a larger archive
// begins with the same client rows as a smaller one, while its equipment rows differ.
QList<Table> syntheticArchive(int clients, int equipmentRows)
{
    Generator random;
    Table clienti { QStringLiteral("clienti"), clientiColumns(), {} };
    // A negative count is treated as zero: reserve gets 0 and the loop below does not run.
    clienti.rows.reserve(qMax(clients, 0));
    for (int id = 1; id <= clients; ++id)
        clienti.rows.append(client(random, id));

    Table autoTable { QStringLiteral("auto"), autoColumns(), {} };
    // Without clients there is no id to refer to, and below(0) would divide by zero, so the table
    // then stays empty whatever equipmentRows says.
    if (clients > 0) {
        autoTable.rows.reserve(qMax(equipmentRows, 0));
        // Numbers the equipment separately for each client. A missing key starts at 0, so a
        // client's first row gets 1, the next 2, even when other clients' rows lie between them.
        QMap<int, int> lastNumber;
        for (int i = 0; i < equipmentRows; ++i) {
            // The result runs from 1 to clients, the same range as the ids above, so each row
            // points to an existing client.
            const int clientId = 1 + int(random.below(quint32(clients)));
            autoTable.rows.append(equipment(random, clientId, ++lastNumber[clientId]));
        }
    }
    return { clienti, autoTable };
}

} // namespace jet
