#include "archive/core/RecipientSelection.h"

#include "archive/core/ClientRecord.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/DatabaseError.h"

#include <QHash>
#include <QIODevice>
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

QString text(const Snapshot &rows, const QString &column)
{
    const QVariant value = rows.value(column);
    return value.isNull() ? QString() : value.toString();
}

// A letter to the client on the current row of `rows`, whose columns
// start with all those of `clienti`: the row is read here once, and the
// letter is filled from it.
//
// Access keeps numbers as identifiers, a SQLite archive may keep any text:
// such a row is refused, as two of them would read as one client.
Recipient recipientAt(const Snapshot &rows)
{
    Recipient recipient;
    recipient.client = clientRecordAt(rows);
    recipient.clientId = ClientId(recipient.client.ID);
    if (!recipient.clientId.isValid()) {
        throw DatabaseError(
            QStringLiteral("la tabella clienti contiene un identificativo che non è un numero: \"%1\"")
                .arg(recipient.client.ID.left(40)));
    }
    recipient.name = recipient.client.RagioneSociale;
    return recipient;
}

} // namespace

QList<Recipient> byName(const ArchiveDatabase &archive, const SelectionCriteria &criteria)
{
    // Without this return, criteria with equal flags and no prefix would build a query with no
    // WHERE and select every client.
    if (!criteria.selectsByName())
        return {};
    QStringList conditions;
    QVariantList parameters;
    // Equal flags add no condition. With just one set, a client whose Fornitore is null matches
    // neither "SI" nor "NO" and is left out.
    if (criteria.clienti != criteria.fornitori) {
        // Jet compares text ignoring letter case: "si" is a supplier too.
        conditions.append(QStringLiteral("Fornitore = ? COLLATE PLICORA_NOCASE"));
        parameters.append(criteria.fornitori ? QStringLiteral("SI") : QStringLiteral("NO"));
    }
    if (!criteria.prefix.isEmpty()) {
        conditions.append(QStringLiteral("plicora_prefix(RagioneSociale, ?)"));
        // Parameters are bound by position, so each must be appended together with its condition.
        // Suppliers starting with "Ro" give the values "SI", "Ro" in that order.
        parameters.append(criteria.prefix);
    }
    QString sql = QStringLiteral("SELECT * FROM clienti");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + byNameOrder;

    QList<Recipient> recipients;
    Snapshot rows = archive.openSnapshot(sql, parameters);
    recipients.reserve(rows.rowCount());
    for (; !rows.isEof(); rows.moveNext())
        recipients.append(recipientAt(rows));
    return recipients;
}

QList<Recipient> maintenanceDue(const ArchiveDatabase &archive, const DateSpan &span)
{
    // Dates are ISO 8601 text, so text order is time order; the last day is
    // compared by its date alone, whatever time it holds (the day after
    // 9999-12-31 has no ISO text).
    const QDate firstRealDay(1901, 1, 1);
    const QDate from = std::max(span.from, firstRealDay);
    const QString sql = QStringLiteral(
        "SELECT c.*, a.autoid AS plicora_autoid, "
        "COALESCE(NULLIF(TRIM(a.targa), ''), a.modelloauto) AS plicora_targa "
        "FROM auto a JOIN clienti c ON c.ID = a.clienteID "
        "WHERE a.dataprossimamanutenzione >= ? AND substr(a.dataprossimamanutenzione, 1, 10) <= ? "
        "ORDER BY substr(a.dataprossimamanutenzione, 1, 10), c.RagioneSociale COLLATE PLICORA, c.ID, "
        "a.autoid");
    QList<Recipient> recipients;
    Snapshot rows = archive.openSnapshot(sql, { from.toString(Qt::ISODate), span.to.toString(Qt::ISODate) });
    for (; !rows.isEof(); rows.moveNext()) {
        Recipient recipient = recipientAt(rows);
        recipient.autoid = rows.value(QStringLiteral("plicora_autoid")).toLongLong();
        recipient.targa = text(rows, QStringLiteral("plicora_targa"));
        recipients.append(recipient);
    }
    return recipients;
}

QList<Recipient> byIds(
    const ArchiveDatabase &archive, const QList<ClientId> &clientIds, QList<ClientId> *missing)
{
    if (clientIds.isEmpty())
        return {};
    // One query for any number of identifiers: the list travels as one
    // parameter.
    QJsonArray numbers;
    for (const ClientId &id : clientIds)
        numbers.append(id.number());
    Snapshot rows = archive.openSnapshot(
        QStringLiteral("SELECT * FROM clienti WHERE ID IN (SELECT value FROM json_each(?))"),
        { QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact)) });
    QHash<ClientId, Recipient> found;
    for (; !rows.isEof(); rows.moveNext()) {
        const Recipient recipient = recipientAt(rows);
        if (!found.contains(recipient.clientId))
            found.insert(recipient.clientId, recipient);
    }

    QList<Recipient> recipients;
    recipients.reserve(clientIds.size());
    for (const ClientId &id : clientIds) {
        const auto row = found.constFind(id);
        if (row == found.constEnd() && missing)
            missing->append(id);
        // The identifier as given, not as the archive writes it.
        Recipient recipient = row == found.constEnd() ? Recipient() : *row;
        recipient.clientId = id;
        recipients.append(recipient);
    }
    return recipients;
}

Appended appendNew(QList<Recipient> &letters, const QList<Recipient> &more)
{
    QHash<ClientId, qsizetype> plainAt; // where a client's letter without a piece is
    QSet<ClientId> withReminders;
    QSet<LetterKey> listed;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const Recipient &letter = letters.at(i);
        listed.insert(letter.key());
        if (letter.hasEquipment())
            withReminders.insert(letter.clientId);
        else
            plainAt.insert(letter.clientId, i);
    }
    Appended appended;
    for (const Recipient &letter : more) {
        const ClientId &client = letter.clientId;
        if (listed.contains(letter.key()) || (!letter.hasEquipment() && withReminders.contains(client))) {
            ++appended.alreadyListed;
            continue;
        }
        listed.insert(letter.key());
        if (!letter.hasEquipment()) {
            plainAt.insert(client, letters.size());
            letters.append(letter);
            ++appended.added;
            continue;
        }
        withReminders.insert(client);
        // The reminder says all the plain letter would, and more: it takes
        // the plain letter's place in the list.
        if (const auto plain = plainAt.constFind(client); plain != plainAt.constEnd()) {
            letters[*plain] = letter;
            plainAt.erase(plain);
            appended.replaced.append(letter);
            continue;
        }
        letters.append(letter);
        ++appended.added;
    }
    return appended;
}

std::optional<QDate> parseDay(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression italian(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$"));
    // Stays invalid when neither pattern matches, as for "2024-2-5". "31/02/2024" fits the Italian
    // pattern but is no real day, so it gives nullopt as well.
    QDate day;
    if (iso.match(text).hasMatch())
        day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    else if (italian.match(text).hasMatch())
        day = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// All or nothing: the first bad line sets `error` and discards what was read, while an empty
// source gives an empty list, not nullopt.
std::optional<QList<ClientId>> readIdentifiers(QIODevice &device, const QString &sourceName, QString &error)
{
    QTextStream lines(&device);
    lines.setEncoding(QStringConverter::Utf8);
    QList<ClientId> ids;
    QSet<ClientId> seen;
    int number = 0;
    QString line;
    while (lines.readLineInto(&line)) {
        // Counted before blank lines are skipped, so the message gives the line's true place in
        // the source.
        ++number;
        const ClientId id(line);
        if (id.isEmpty())
            continue;
        if (!id.isValid()) {
            // Name and text go into one arg() call, so a "%3" inside the source name is not taken
            // for a placeholder.
            error = QStringLiteral("Identificativo cliente non valido alla riga %1 di %2: \"%3\"")
                        .arg(number)
                        .arg(sourceName, id.text().left(40));
            return std::nullopt;
        }
        // Compared by number: "0042" followed by "42" keeps just "0042", the first spelling.
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

} // namespace RecipientSelection
