#include "archive/core/RecipientSelection.h"

#include "platform/database/ArchiveDatabase.h"

#include <QIODevice>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <algorithm>

namespace RecipientSelection {

namespace {

// The sort of the search dialog, with a tie-break so equal names keep one order.
const QString byNameOrder = QStringLiteral("RagioneSociale COLLATE PLICORA, ID");

QString text(const Snapshot &rows, int column)
{
    const QVariant value = rows.value(column);
    return value.isNull() ? QString() : value.toString();
}

// The number an identifier holds, as the recipient list compares them.
qint64 clientNumber(const QString &clientId)
{
    return clientId.trimmed().toLongLong();
}

} // namespace

QList<Recipient> byName(const ArchiveDatabase &archive, const SelectionCriteria &criteria)
{
    if (!criteria.selectsByName())
        return {};
    QStringList conditions;
    QVariantList parameters;
    if (criteria.clienti != criteria.fornitori) {
        // Jet compares text ignoring letter case: "si" is a supplier too.
        conditions.append(QStringLiteral("Fornitore = ? COLLATE PLICORA_NOCASE"));
        parameters.append(criteria.fornitori ? QStringLiteral("SI") : QStringLiteral("NO"));
    }
    if (!criteria.prefix.isEmpty()) {
        conditions.append(QStringLiteral("plicora_prefix(RagioneSociale, ?)"));
        parameters.append(criteria.prefix);
    }
    QString sql = QStringLiteral("SELECT ID, RagioneSociale FROM clienti");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + byNameOrder;

    QList<Recipient> recipients;
    Snapshot rows = archive.openSnapshot(sql, parameters);
    recipients.reserve(rows.rowCount());
    for (; !rows.isEof(); rows.moveNext())
        recipients.append({ text(rows, 0), text(rows, 1), 0, {}, {}, {} });
    return recipients;
}

QList<Recipient> maintenanceDue(const ArchiveDatabase &archive, const DateSpan &span)
{
    // Dates are ISO 8601 text, so text order is time order; any time of day
    // on the last day sorts before the next day.
    const QDate firstRealDay(1901, 1, 1);
    const QDate from = std::max(span.from, firstRealDay);
    const QString sql = QStringLiteral(
        "SELECT a.clienteID, c.RagioneSociale, a.autoid, a.targa FROM auto a JOIN clienti c ON c.ID = a.clienteID "
        "WHERE a.dataprossimamanutenzione >= ? AND a.dataprossimamanutenzione < ? "
        "ORDER BY substr(a.dataprossimamanutenzione, 1, 10), c.RagioneSociale COLLATE PLICORA, c.ID, a.autoid");
    QList<Recipient> recipients;
    Snapshot rows = archive.openSnapshot(
        sql, { from.toString(Qt::ISODate), span.to.addDays(1).toString(Qt::ISODate) });
    for (; !rows.isEof(); rows.moveNext())
        recipients.append({ text(rows, 0), text(rows, 1), rows.value(2).toLongLong(), text(rows, 3), {}, {} });
    return recipients;
}

QList<Recipient> byIds(const ArchiveDatabase &archive, const QStringList &clientIds)
{
    if (clientIds.isEmpty())
        return {};
    // One query for any number of identifiers: the list travels as one
    // parameter.
    QJsonArray numbers;
    for (const QString &id : clientIds)
        numbers.append(clientNumber(id));
    Snapshot rows = archive.openSnapshot(
        QStringLiteral("SELECT ID, RagioneSociale FROM clienti WHERE ID IN (SELECT value FROM json_each(?))"),
        { QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact)) });
    QHash<qint64, QString> names;
    for (; !rows.isEof(); rows.moveNext())
        names.insert(rows.value(0).toLongLong(), text(rows, 1));

    QList<Recipient> recipients;
    recipients.reserve(clientIds.size());
    for (const QString &id : clientIds)
        recipients.append({ id, names.value(clientNumber(id)), 0, {}, {}, {} });
    return recipients;
}

void appendNew(QList<Recipient> &letters, const QList<Recipient> &more)
{
    QSet<qint64> clients;
    QSet<QPair<qint64, qint64>> rows;
    for (const Recipient &letter : std::as_const(letters)) {
        clients.insert(clientNumber(letter.clientId));
        rows.insert({ clientNumber(letter.clientId), letter.autoid });
    }
    for (const Recipient &letter : more) {
        const qint64 client = clientNumber(letter.clientId);
        const bool known = letter.hasEquipment() ? rows.contains({ client, letter.autoid }) : clients.contains(client);
        if (known)
            continue;
        clients.insert(client);
        rows.insert({ client, letter.autoid });
        letters.append(letter);
    }
}

std::optional<QDate> parseDay(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression italian(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$"));
    QDate day;
    if (iso.match(text).hasMatch())
        day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    else if (italian.match(text).hasMatch())
        day = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

bool isIdentifier(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

std::optional<QStringList> readIdentifiers(QIODevice &device, const QString &sourceName, QString &error)
{
    QTextStream lines(&device);
    lines.setEncoding(QStringConverter::Utf8);
    QStringList ids;
    QSet<qint64> seen;
    int number = 0;
    QString line;
    while (lines.readLineInto(&line)) {
        ++number;
        const QString id = line.trimmed();
        if (id.isEmpty())
            continue;
        if (!isIdentifier(id)) {
            error = QStringLiteral("Identificativo cliente non valido alla riga %1 di %2: \"%3\"")
                        .arg(number)
                        .arg(sourceName, id.left(40));
            return std::nullopt;
        }
        if (!seen.contains(clientNumber(id))) {
            seen.insert(clientNumber(id));
            ids.append(id);
        }
    }
    return ids;
}

} // namespace RecipientSelection
