/*
 * Turns a client row into address lines and reduces a selection to one row per client, both
 * without changing their input.
 */
#include "merge/post/AddressBlock.h"

#include <QSet>

namespace AddressBlock {

QStringList lines(const ClientRecordData &client)
{
    const QString province = client.Provincia.trimmed();
    QStringList town;
    for (const QString &part : { client.Cap.trimmed(), client.Citta.trimmed(),
             province.isEmpty() ? QString() : QStringLiteral("(%1)").arg(province) }) {
        if (!part.isEmpty())
            town.append(part);
    }
    // simplified() also folds inner line breaks into blanks, so each value stays on one line.
    QStringList block;
    for (const QString &line :
        { client.RagioneSociale.simplified(), client.Indirizzo.simplified(), town.join(QLatin1Char(' ')) }) {
        if (!line.isEmpty())
            block.append(line);
    }
    return block;
}

QList<ClientRecordData> oncePerClient(const QList<ClientRecordData> &clients)
{
    QList<ClientRecordData> once;
    QSet<QString> seen;
    for (const ClientRecordData &client : clients) {
        bool isNumber = false;
        const qlonglong number = client.ID.trimmed().toLongLong(&isNumber);
        // " 007" and "7" both give the key "7"; an identifier that is no number is compared as
        // trimmed text.
        const QString key = isNumber ? QString::number(number) : client.ID.trimmed();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        once.append(client);
    }
    return once;
}

} // namespace AddressBlock
