/*
 * Builds the demo archive as two tables in memory. The rows are kept as separated text in Clienti
 * and Auto; demoArchive() hands each text and its column list to parseRows(), which splits it into
 * lines and fields and lets parseValue() convert each field by its column's type. Text and schema
 * therefore have to change together: a wrong field count or an unreadable date throws
 * std::logic_error. The long note of client 44 is generated and put in after parsing, and fixed
 * dates keep the result the same on every call.
 */
#include "tools/jetwriter/ArchiveSchema.h"

#include <QStringList>
#include <stdexcept>

// The demo archive: fictional clients and suppliers of a small Salento firm
// and their equipment. Names, addresses, tax codes, telephones and plates are
// made up; e-mail addresses use the reserved .example domain.
//
// Notable rows, relied on by tests and demos:
// - ID 1 "Rossi & Figli S.n.c.": every field filled, a CR LF note, equipment 1, 2, 3.
// - ID 2 "Caffè Sùbito S.r.l.": one piece of equipment, autoid 1, maintenance in 1900.
// - ID 3 "L'Officina di Nardò": equipment 1, 3, 4 (no 2); 3 has null Dati, 4 has null targa.
// - ID 5 "idraulica Ferri di Ferri Marco": name starts lowercase; null note, e-mail and Tele2; no equipment.
// - ID 9 "Elettrauto Greco Antonio": one piece of equipment, numbered 3.
// - ID 12: equipment 2 has a null modelloauto.
// - ID 23: equipment 2 has the empty date 1899-12-30 00:00, equipment 3 a null date.
// - ID 44: a note of about 20 KB (more than libmdb's default 16 KiB bind size).
// - ID 47: five pieces of equipment, 1 to 5.
// - ID 58 "Élite Parrucchieri…": name starts with an accented capital.
// - Suppliers (Fornitore "SI"): 8, 13, 15, 24, 40, 50, 66, 77, 91, 101, 103. Names starting "Ro"/"ro"/"RO":
//   1, 99 (clients), 101 and 103 (suppliers), 102 (client, lowercase).
// - ID 88 is not active; ID 30 has a null DataInserimento; ID 17 has empty (not null) Tele2 and Cellu.
// - IDs are not contiguous and `progressivo` does not follow them.
namespace jet {

namespace {

// One row per line, fields in the table's column order separated by "|".
// "~" is NULL, an empty field the empty text, "\n" inside a text a CR LF.
const char *const Clienti = R"(
1|Rossi & Figli S.n.c.|Via Giuseppe Garibaldi, 14|Lecce|LE|73100|04512870754|RSSGPP58C12E506K|0832 241178|0832 241179|347 5512803|Cliente storico dal 1998.\nPreferisce essere contattato la mattina.\nFattura elettronica: codice destinatario M5UXCR1.|amministrazione@rossiefigli.example|C0001|101|NO|1998-03-16 09:30|15000|1
2|Caffè Sùbito S.r.l.|Piazza Sant'Oronzo, 3|Lecce|LE|73100|03987120751|CFFSBT03L01E506Q|0832 303012|~|339 7781204|Bar e torrefazione: consegne il lunedì e il giovedì.|ordini@caffesubito.example|C0002|102|NO|2003-07-01|2500.5|1
3|L'Officina di Nardò|Corso Vittorio Emanuele II, 88|Nardò|LE|73048|02214560758|LFFNRD79P05F842T|0833 571120|0833 571121|~|Officina convenzionata.\nChiusura estiva: agosto.|info@officinanardo.example|C0003|117|NO|2009-11-23 16:45|8000|1
5|idraulica Ferri di Ferri Marco|Via dei Mille, 7|Gallipoli|LE|73014|04877210759|FRRMRC81E22D883B|0833 266410|~|320 4417789|~|~|C0005|119|NO|2015-02-02 08:00|0|1
8|Bianchi Ricambi S.p.A.|Viale della Repubblica, 210|Bari|BA|70125|05123450729|BNCRCM60A01A662F|080 5561234|080 5561299|~|Fornitore ricambi originali.\nOrdini entro le 12 per consegna in giornata.|vendite@bianchiricambi.example|F0001|204|SI|2001-05-10|~|1
9|Elettrauto Greco Antonio|Via Roma, 45|Maglie|LE|73024|03345670752|GRCNTN66H14E815S|0836 423390|~|333 1029384|~|greco.elettrauto@posta.example|C0009|121|NO|2011-09-14 10:15|1200|1
12|Società Agricola Masseria Li Ziti s.s.|Contrada Li Ziti, s.n.|Otranto|LE|73028|04789560750|SCTMSS90T41G188P|0836 801455|~|338 6655443|Azienda agricola con frantoio.\nMezzi in uso solo da ottobre a gennaio.|masserializiti@posta.example|C0012|130|NO|2012-10-05|5000|1
13|Lubrificanti del Sud S.r.l.|Zona Industriale, Lotto 12|Brindisi|BR|72100|02456780746|LBRSDU85A01B180E|0831 546677|~|~|~|ordini@lubrificantisud.example|F0002|205|SI|2004-01-19|~|1
15|Pneumatici Martano & C. S.a.s.|Via Lecce, 150|Martano|LE|73025|03765430755|PNMMRT72B10E979W|0836 571890|0836 571891|349 2233445|Consegna pneumatici con furgone proprio.|info@pneumaticimartano.example|F0003|206|SI|2006-06-06 12:00|~|1
17|Studio Dentistico Dott.ssa Elena Quarta|Via Vittorio Veneto, 21|Galatina|LE|73013|04123980756|QRTLNE75D55D862Z|0836 569900|||~|studio.quarta@posta.example|C0017|133|NO|2016-03-01|~|1
20|Autoscuola Europa di De Santis Luca|Via Trinchese, 60|Lecce|LE|73100|03567890753|DSNLCU70M03E506H|0832 345678|~|347 8899001|Auto con doppi comandi: revisione annuale.|segreteria@autoscuolaeuropa.example|C0020|140|NO|2010-01-12 09:00|3000|1
21|Carrozzeria Perrone|Via Taranto, 19|Copertino|LE|73043|04011220754|PRRGNN82C17C978L|0832 947120|~|328 7766554|~|carrozzeria.perrone@posta.example|C0021|141|NO|2018-04-20|~|1
23|De Giorgi Trasporti S.r.l.|Strada Provinciale 364, km 2|Galatone|LE|73044|04455660758|DGRTSP88R10D851N|0833 863412|0833 863413|335 1122334|Flotta di autocarri pesanti.\nReferente: sig. De Giorgi.\nPagamento a 60 giorni.|logistica@degiorgitrasporti.example|C0023|142|NO|2007-08-31 18:20|25000|1
24|Distribuzione Carburanti Adriatica S.p.A.|Via del Porto, 1|Brindisi|BR|72100|01987650745|DSTCRB77S01B180K|0831 529900|~|~|~|commerciale@carburantiadriatica.example|F0004|207|SI|2002-02-28|~|1
27|Ottica Vitale|Piazza Castello, 8|Tricase|LE|73039|04567120757|VTLTTC68L20L419D|0833 544120|~|~|~|otticavitale@posta.example|C0027|150|NO|2019-12-02|500|1
30|Panificio Sant'Antonio di Leo Rosa|Via San Giuseppe, 5|Casarano|LE|73042|04223340759|LEORSO71A41B936V|0833 502211|~|340 5566778|Forno a legna.|~|C0030|151|NO|~|~|1
31|Albergo Ristorante «Il Gabbiano»|Lungomare Colombo, 30|Santa Maria di Leuca|LE|73040|03890120758|LBRGBB95E01C978R|0833 758800|0833 758801|~|Struttura stagionale (aprile–ottobre).\nPrezzi in €.|booking@ilgabbiano.example|C0031|152|NO|2014-04-01 11:00|4000|1
34|Zecca Impianti Elettrici|Via Lequile, 77|San Pietro in Lama|LE|73010|04345680751|ZCCMPN80H03I119C|0832 631245|~|339 4455667|~|zeccaimpianti@posta.example|C0034|160|NO|2013-05-15|1500|1
36|ferramenta Colella|Via Manzoni, 2|Poggiardo|LE|73037|04987650752|CLLFRR64B12G752A|0836 909112|~|~|Cliente occasionale.|~|~|161|NO|2020-07-07|~|1
40|Vernici e Colori Salentini S.r.l.|Zona Artigianale, Via Fermi 4|Surbo|LE|73010|04001230750|VRNCLR91C01L011H|0832 362020|~|~|Listino aggiornato ogni gennaio.|vendite@vernicisalentine.example|F0005|208|SI|2008-01-09|~|1
41|Mancarella Giovanni|Via Dante Alighieri, 33|Squinzano|LE|73018|~|MNCGNN55P10I930Y|~|~|347 0011223|Privato.|~|C0041|162|NO|2021-03-03 17:30|~|1
44|Costruzioni Edili Cavallo & Partners|Via Brindisi, 101|Lecce|LE|73100|04678900753|CVLCST62T15E506M|0832 390011|0832 390012|348 9988776|(storico)|ufficiotecnico@cavallopartners.example|C0044|170|NO|2005-10-10 10:10|50000|1
45|Farmacia Dr. Schirinzi|Piazza Umberto I, 4|Galatina|LE|73013|02345670756|SCHFRM58A21D862U|0836 561010|~|~|~|farmacia.schirinzi@posta.example|C0045|171|NO|2017-11-11|~|1
47|Noleggio Furgoni Salento S.r.l.|Via Lupiae, 9|Lecce|LE|73100|04890120759|NLGFRG99S01E506T|0832 456789|0832 456780|335 6677889|Noleggio a breve e lungo termine.\nControllare chilometraggio a ogni rientro.|noleggi@furgonisalento.example|C0047|172|NO|2019-02-14 08:45|20000|1
50|Ricambi Auto Quarta Giuseppe|Via Lecce, 12|Nardò|LE|73048|03456780758|QRTGPP57L22F842P|0833 572233|~|~|~|ricambi.quarta@posta.example|F0006|209|SI|2003-03-03|~|1
52|Agenzia Viaggi Terra d'Otranto|Via Porta Terra, 1|Otranto|LE|73028|04555120756|GNZVGG87E41G188J|0836 802233|~|~|~|info@terradotranto.example|C0052|180|NO|2022-06-01|~|1
55|Università Popolare del Salento|Via Palmieri, 40|Lecce|LE|73100|~|NVRPPL93M01E506X|0832 277001|~|~|Ente senza scopo di lucro.|segreteria@unipopsalento.example|C0055|181|NO|2012-09-17|~|1
58|Élite Parrucchieri di Nicole Martin|Via Augusto Imperatore, 16|Lecce|LE|73100|04999120750|MRTNCL90D55Z110Q|0832 301122|~|342 7788990|~|elite.parrucchieri@posta.example|C0058|182|NO|2023-01-20 15:00|~|1
60|Oleificio Cooperativo Terre del Capo|Contrada Serra, 1|Specchia|LE|73040|03221450754|LFCTRR76A01I887G|0833 539010|~|~|Cooperativa: fatturare a nome del presidente pro tempore.|oleificio@terredelcapo.example|C0060|183|NO|2008-12-12|10000|1
61|Assicurazioni Rizzo & Associati|Viale Otranto, 55|Lecce|LE|73100|04321980751|RZZSSC69C11E506E|0832 244556|0832 244557|~|~|agenzia@rizzoassociati.example|C0061|184|NO|2016-10-30|~|1
63|Cartoleria Il Quaderno|Via Roma, 2|Maglie|LE|73024|04712340758|CRTQDR84H50E815A|0836 484848|~|~|~|ilquaderno@posta.example|C0063|185|NO|2024-09-02|~|1
66|Spedizioni Rapide Messapia S.r.l.|Via Appia, 300|Mesagne|BR|72023|02654320749|SPDMSS86R01F152L|0831 777888|~|~|Corriere per le spedizioni di ricambi.|spedizioni@messapia.example|F0007|210|SI|2010-10-10|~|1
70|Vetreria Pellegrino|Via Gallipoli, 70|Parabita|LE|73052|04111220757|PLLVTR73S18G325O|0833 593344|~|~|~|vetreria.pellegrino@posta.example|C0070|190|NO|2011-01-31|~|1
72|officina meccanica Stasi|Via Cesare Battisti, 3|Ugento|LE|73059|04222330758|STSFCN77B05L484I|0833 555010|~|329 3344556|~|officinastasi@posta.example|C0072|191|NO|2018-08-08 07:30|~|1
77|Centro Revisioni Tricase S.r.l.|Via Pirandello, 24|Tricase|LE|73039|04333440759|CNTRVS01E01L419B|0833 771212|~|~|Revisioni auto e moto, prenotazione obbligatoria.|prenotazioni@revisionitricase.example|F0008|211|SI|2015-05-05|~|1
80|Marina Yachting Leuca|Porto Turistico, Molo 2|Santa Maria di Leuca|LE|73040|04444550750|MRNYCH83L01C978D|0833 758300|~|347 1122009|Rimessaggio invernale da novembre a marzo.|info@marinaleuca.example|C0080|192|NO|2013-07-19 09:00|7500|1
84|Tipografia Grafiche 2000|Via Lecce, 88|Tricase|LE|73039|04555660751|TPGGRF92A01L419K|0833 543210|~|~|~|grafiche2000@posta.example|C0084|193|NO|2000-01-01|~|1
88|Lavanderia Bolle di Sapone|Via Cavour, 11|Galatone|LE|73044|04666770752|LVNBLL85C41D851S|0833 861010|~|~|Attività cessata nel 2022.|~|C0088|194|NO|2009-04-04|~|0
90|Trattoria Da Nonna Ucci|Piazza del Popolo, 6|Cutrofiano|LE|73020|04777880753|TRTNCC66T41D237F|0836 542020|~|~|~|nonnaucci@posta.example|C0090|195|NO|2017-02-17 20:00|~|1
91|Forniture Ufficio Levante S.r.l.|Via Napoli, 14|Bari|BA|70123|06123450722|FRNFFC80A01A662W|080 5243344|~|~|~|ordini@ufficiolevante.example|F0009|212|SI|2006-09-09|~|1
95|Zanzare Stop di Pascali Elio|Via Leuca, 230|Lecce|LE|73100|04888990754|PSCLEI74M10E506R|~|~|338 2200114|Disinfestazioni: intervento ogni trimestre.|~|C0095|196|NO|2020-05-25|~|1
99|Rossetti Autotrasporti S.n.c.|Via Oria, 12|Francavilla Fontana|BR|72021|02777660748|RSSTRS79E12D761V|0831 811223|~|339 9988112|~|rossetti.trasporti@posta.example|C0099|197|NO|2014-11-03|12000|1
101|Romano Forniture Industriali S.p.A.|Via delle Industrie, 8|Taranto|TA|74123|02888770738|RMNFRN65A01L049C|099 4712233|099 4712234|~|Fornitore di attrezzature per officina.|vendite@romanoforniture.example|F0010|213|SI|2005-05-20|~|1
102|rosticceria Il Girarrosto|Via Duca degli Abruzzi, 9|Lecce|LE|73100|04999880756|RSTGRR88P01E506Y|0832 220033|~|~|~|~|C0102|198|NO|2025-01-15 12:30|~|1
103|ROMA RICAMBI S.R.L.|Via Appia Nuova, 1024|Roma|RM|00178|09876540581|RMRCMB70A01H501U|06 7182233|~|~|~|ordini@romaricambi.example|F0011|214|SI|2019-06-18|~|1
)";

// Same notation as Clienti, with eight fields per row. The first is the client's ID and must exist
// in Clienti, which nothing here checks; the equipment number is the sixth field, not the second.
// In the first row of client 3 the note is empty text, because nothing stands between its
// separators, while the next row has "~" for Dati and so a null there.
const char *const Auto = R"(
1|Fiat Ducato 2.3 Multijet|Furgone, immatricolato 05/2019|ZFA25000002K11234|Tagliando ogni 30.000 km.|1|GA482KL|2026-03-15
1|Volkswagen Golf 1.6 TDI|Auto aziendale|WVWZZZ1KZ8W000001|Cambio gomme invernali a novembre.\nRevisione biennale.|2|EK519RT|2026-11-20 15:30
1|Iveco Daily 35C15|Cassonato, portata 1,5 t|ZCFC35A00051234|~|3|DZ772MN|~
2|Piaggio Ape 50|Ape Calessino per eventi|ZAPC80000A0001|Veicolo d'epoca, manutenzione da specialista.|1|X4B9KT|1900-06-01
3|Alfa Romeo Giulia 2.2|Berlina|ZAREAEBN0K7000123||1|FS210AA|2027-01-10
3|Lancia Ypsilon 1.2|~|ZLA31200000456|Auto sostitutiva per i clienti.|3|EN044ZZ|2026-06-30 08:00
3|Ponte sollevatore Ravaglioli|Attrezzatura d'officina|RAV-KPX337|Verifica annuale obbligatoria.\nUltimo collaudo: 12/2024.|4|~|2026-12-16
9|Opel Corsa 1.4|Auto di cortesia|W0L0XCF0814000001|Tagliando fatto dal cliente.|3|CZ908PL|2026-09-01
12|Trattore Landini Rex 4-080|Trattore frutteto|LDN4080X001122|Cambio olio prima della raccolta.|1|AGR512LE|2026-10-01
12|~|Rimorchio agricolo|RIM-2231|~|2|AGR513LE|2027-02-01 09:00
20|Fiat 500 1.2 Lounge|Doppi comandi|ZFA3120000J123456|Auto per le lezioni di guida.|1|FZ123AB|2026-05-04 14:00
20|Yamaha MT-07|Moto per patente A2|JYARM06E000012345|~|2|EX99123|2026-05-04
20|Fiat Panda 1.2 Easy|Doppi comandi|ZFA31200003987654|Frizione sostituita 01/2025.|3|GB765CD|2027-04-30 11:15
23|Scania R450|Trattore stradale|YS2R4X20005123456|Cronotachigrafo: taratura biennale.|1|FT301XY|2026-02-28
23|Volvo FH 500|Trattore stradale|YV2RT40A0KB123456|Data di manutenzione da definire.|2|FT302XY|1899-12-30
23|Semirimorchio Schmitz Cargobull|Centinato|WSM00000003123456|~|3|XA123BC|~
47|Fiat Doblò 1.6 Multijet|Furgone passo lungo|ZFA26300006123456|~|1|GC111AA|2026-01-31
47|Ford Transit 2.0 EcoBlue|Furgone 9 posti|WF0XXXTTGXKY12345|Noleggio con conducente su richiesta.|2|GC112AA|2026-07-15 10:00
47|Renault Master 2.3 dCi|Furgone frigorifero|VF1MA000062123456|Controllo gas del frigorifero ogni 6 mesi.|3|GC113AA|2026-04-01
47|Peugeot Boxer 2.2 BlueHDi|Cassone ribaltabile|VF3YD2MFC12123456|~|4|GC114AA|2026-08-20 16:30
47|Citroën Jumper 2.2|Minibus|VF7YD2MFC12123456|Omologato 9 posti.|5|GC115AA|2028-01-01
72|Fiat Punto 1.3 Multijet|Auto dell'officina|ZFA19900001234567|~|1|DK220GH|2026-06-06
80|Gommone Zar 57|Gommone con consolle|ZAR57C00123|Alaggio e varo a cura del porto.|1|~|2026-04-15
80|Motore Yamaha F150|Fuoribordo|6FL-1012345|Tagliando 100 ore.|2|~|2026-04-15 09:30
)";

// Converts one field by the type of its column and leaves the schema's text sizes unchecked. A
// null comes back as an invalid QVariant, which is different from an empty string or a zero.
QVariant parseValue(const Column &column, const QString &field)
{
    // Tested before the type, so the mark means null in every kind of column. It has to be the
    // whole field: a tilde within a longer text is kept. Client 2 has "~" for Tele2 and gets a
    // null, while client 17 has nothing there and gets an empty text.
    if (field == QLatin1String("~"))
        return {};
    switch (column.type) {
    // toInt() gives 0 for text it cannot read, an empty field included, so a missing number has to
    // be written as "~".
    case ColumnType::Long:
        return field.toInt();
    // Reads the C notation whatever the system's locale, so decimals take a point: "2500.5" and
    // not the Italian comma. As with integers, an empty field would give 0, which is a real credit
    // limit and not a null; client 5 has 0 and client 8 has none.
    case ColumnType::Double:
        return field.toDouble();
    // Only "1" is true; "0", as in the row of client 88, and whatever else is written there give
    // false.
    case ColumnType::Boolean:
        return field == QLatin1String("1");
    case ColumnType::DateTime: {
        // The length picks the format. "2003-07-01" has exactly 10 characters and becomes midnight
        // of that day; "1998-03-16 09:30" has 16 and keeps its time. Month, day, hour and minute
        // need two digits each, since the patterns ask for them.
        const QDateTime dateTime = QDateTime::fromString(
            field, field.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd"));
        // Stops on a mistyped date instead of letting it pass as a null. An empty field is caught
        // here as well, so a missing date must be "~". The date 1899-12-30 is valid and goes
        // through as an ordinary value, which keeps it distinct from a null one.
        if (!dateTime.isValid())
            throw std::logic_error("demo archive: bad date " + field.toStdString());
        return dateTime;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
        // In a raw literal "\n" stays as a backslash and a letter, which lets a note of several
        // lines sit on one line of the table until the rows have been split. Only here does it
        // become a real line break. The field is copied first because replace() changes the string
        // it is called on.
        return QString(field).replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    }
    // Reached only by a type that has no case above; its value is then null.
    return {};
}

// Gives the rows in the order of the text, each with one value per column. Fields and columns are
// paired by position alone, so the list passed in must be the one the text was written for.
QList<QVariantList> parseRows(const QList<Column> &columns, const char *text)
{
    QList<QVariantList> rows;
    // The text is decoded as UTF-8 because of the accented names. Skipping empty parts drops the
    // line break right after the raw literal opens, and would drop blank lines between rows too.
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike for lines, because an empty field is a value: client
        // 17 has two in a row and still yields 19 fields. There is no way to escape the separator,
        // so no text may contain "|".
        const QStringList fields = line.split(QLatin1Char('|'));
        // One separator too many or too few would shift every later value into the wrong column,
        // so the row is refused and quoted in the message. Clienti needs 19 fields, Auto 8.
        if (fields.size() != columns.size())
            throw std::logic_error("demo archive: wrong field count in " + line.toStdString());
        QVariantList row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.append(parseValue(columns.at(i), fields.at(i)));
        rows.append(row);
    }
    return rows;
}

// A long record of work done, to show notes beyond libmdb's default bind size.
QString workHistory()
{
    // The loop below picks from these with i % 5, so the divisor has to follow the length of this
    // list. They are decoded as Latin-1, so accented letters saved here as UTF-8 would come out
    // garbled.
    static const char *const works[] = {
        "sopralluogo cantiere e verifica ponteggi",
        "fornitura e posa di serramenti in alluminio",
        "manutenzione gru a torre, sostituzione funi",
        "revisione betoniera e controllo impianto elettrico",
        "consegna materiali: cemento, sabbia, tondino",
    };
    QStringList lines { QStringLiteral("Storico interventi:") };
    // With its line break an entry takes about 79 characters, so 300 of them make a note of
    // roughly 23,600. At least some 210 are needed to stay above 16 KiB, or 16,384 bytes, which is
    // the point of this note.
    for (int i = 0; i < 300; ++i) {
        // Starts on the day client 44 was entered and moves on 24 days at a time: entry 1 is dated
        // 10/10/2005, entry 2 03/11/2005 and entry 300 03/06/2025. Nothing depends on today's
        // date.
        const QDate day = QDate(2005, 10, 10).addDays(i * 24);
        // Entries are numbered from 1 while i starts at 0, so numbers 1, 6 and 11 share the first
        // text. The values are filled in one after another, which works because none of them
        // contains a percent sign.
        lines.append(QStringLiteral("%1 - intervento n. %2: %3.")
                         .arg(day.toString(QStringLiteral("dd/MM/yyyy")))
                         .arg(i + 1)
                         .arg(QString::fromLatin1(works[i % 5])));
    }
    // Uses the same CR LF that parseValue() puts into the other notes. It goes only between lines,
    // so the note does not end with a break.
    return lines.join(QLatin1String("\r\n"));
}

} // namespace

// Builds both tables anew on each call, so a caller may change what it gets without affecting
// others. A mistake in the texts above surfaces here as std::logic_error, before any table is
// returned.
QList<Table> demoArchive()
{
    // The same column list goes into the table and to the parser, which keeps stored values and
    // declared columns in the same order.
    Table clienti { QStringLiteral("clienti"), clientiColumns(), parseRows(clientiColumns(), Clienti) };
    // Taken by reference so that the change lands in the table. The indexes follow
    // clientiColumns(): 0 is the ID and 11 the note. For client 44 the short "(storico)" from the
    // text is replaced; other rows stay as parsed.
    for (QVariantList &row : clienti.rows) {
        if (row.at(0).toInt() == 44)
            row[11] = workHistory();
    }
    // Clients come first, then equipment. The auto rows need no later step, so that table is built
    // directly in the list.
    return { clienti, Table { QStringLiteral("auto"), autoColumns(), parseRows(autoColumns(), Auto) } };
}

} // namespace jet
