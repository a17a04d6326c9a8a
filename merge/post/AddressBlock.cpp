/*
 * Turns client records into the lines of a postal address, names the parts an address lacks, and
 * drops repeated clients from a list. The three functions keep no state and do not call one
 * another, so an address found incomplete still gives its lines.
 */
#include "merge/post/AddressBlock.h"

#include <QLocale>
#include <QSet>

namespace AddressBlock {

QStringList lines(const ClientRecordData &client, bool capitals)
{
    // The second simplified() closes the gaps that empty parts leave: without a Cap, " PISA PI"
    // becomes "PISA PI", and with all three empty no line remains.
    QString town
        = QStringList { client.Cap.simplified(), client.Citta.simplified(), client.Provincia.simplified() }
              .join(QLatin1Char(' '))
              .simplified();
    if (capitals)
        town = QLocale(QLocale::Italian, QLocale::Italy).toUpper(town);
    QStringList block;
    for (const QString &line : { client.RagioneSociale.simplified(), client.Indirizzo.simplified(), town }) {
        if (!line.isEmpty())
            block.append(line);
    }
    return block;
}

QString incompleteness(const ClientRecordData &client)
{
    QStringList missing;
    if (client.Indirizzo.trimmed().isEmpty())
        missing.append(QStringLiteral("l'indirizzo"));
    if (client.Cap.trimmed().isEmpty())
        missing.append(QStringLiteral("il CAP"));
    if (client.Citta.trimmed().isEmpty())
        missing.append(QStringLiteral("la località"));
    if (client.Provincia.trimmed().isEmpty())
        missing.append(QStringLiteral("la provincia"));
    if (missing.isEmpty())
        return {};
    return QStringLiteral("manca ") + missing.join(QStringLiteral(", "));
}

QList<ClientRecordData> oncePerClient(const QList<ClientRecordData> &clients)
{
    QList<ClientRecordData> once;
    QSet<QString> seen;
    for (const ClientRecordData &client : clients) {
        bool isNumber = false;
        const qlonglong number = client.ID.trimmed().toLongLong(&isNumber);
        // The number is written afresh, so "007" and " 7" share the key "7"; an ID that is no
        // number counts by its trimmed text.
        const QString key = isNumber ? QString::number(number) : client.ID.trimmed();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        once.append(client);
    }
    return once;
}

} // namespace AddressBlock
