/*
 * Turns the entries of a run into CSV bytes or into one line of totals, keeping no state between
 * calls. Every value of a data row goes through field(), which makes it fit for the chosen
 * separator; the heading row does not. The totals rest on exact matches of the state text, and on
 * the `earlier` flag to tell this run's sendings from those of an earlier one.
 */
#include "merge/delivery/DeliveryReport.h"

#include <QStringList>
#include <algorithm>

namespace {

// The apostrophe goes in before the quoting, so it ends up inside the quotes: with a semicolon as
// separator, -5;x becomes "'-5;x". A quote within the text is doubled: a"b becomes "a""b".
QString field(QString text, QChar separator)
{
    // A cell a spreadsheet would read as a formula is shown as the text it is.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // Only the separator in use counts: a name like Rossi, Bianchi is quoted in the comma style
    // and left bare in the semicolon one.
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

qsizetype DeliveryReport::count(const QList<DeliveryEntry> &entries, const QString &state)
{
    return std::count_if(entries.cbegin(), entries.cend(),
        [&state](const DeliveryEntry &entry) { return entry.state == state; });
}

QByteArray DeliveryReport::csv(const QList<DeliveryEntry> &entries, CsvStyle style)
{
    const QChar separator = style == CsvStyle::Spreadsheet ? QLatin1Char(';') : QLatin1Char(',');
    QString text = QStringLiteral("cliente,ragione sociale,indirizzo,stato,risposta,message-id,ora,"
                                  "consegna,data consegna,identificativo gestore,motivo\r\n");
    // This works while no column title has a comma of its own.
    text.replace(QLatin1Char(','), separator);
    for (const DeliveryEntry &entry : entries) {
        // `reply` and `sentCopy` share one cell, joined by a semicolon only when both are there.
        // In the spreadsheet style that semicolon makes field() quote the cell.
        QString reply = entry.reply;
        if (!entry.sentCopy.isEmpty())
            reply += (reply.isEmpty() ? QString() : QStringLiteral("; ")) + entry.sentCopy;
        // Same order as the heading, eleven values each. A time that is not set gives an empty
        // cell.
        const QStringList row { entry.clientId, entry.clientName, entry.address, entry.state, reply,
            entry.messageId, entry.time.toString(Qt::ISODate), entry.delivery,
            entry.deliveredAt.toString(Qt::ISODate), entry.providerId, entry.deliveryReason };
        QStringList fields;
        for (const QString &value : row)
            fields.append(field(value, separator));
        text += fields.join(separator) + QStringLiteral("\r\n");
    }
    return style == CsvStyle::Spreadsheet ? "\xEF\xBB\xBF" + text.toUtf8() : text.toUtf8();
}

QString DeliveryReport::totals(const QList<DeliveryEntry> &entries, bool byNumber)
{
    // count() ignores `earlier`; the sent letters need it to be split between this run and a
    // previous one.
    const auto counted = [&entries](const QString &state, bool earlier) {
        return std::count_if(entries.cbegin(), entries.cend(),
            [&](const DeliveryEntry &entry) { return entry.state == state && entry.earlier == earlier; });
    };
    const qsizetype written = count(entries, DeliveryState::written);
    const qsizetype sentNow = counted(DeliveryState::sent, false);
    const qsizetype sentBefore = counted(DeliveryState::sent, true);
    // all_of is true of an empty list, hence the test on sentBefore below: a run without letters
    // reports "Inviati 0" and the other counts.
    const bool nothingElse = std::all_of(entries.cbegin(), entries.cend(),
        [](const DeliveryEntry &entry) { return entry.earlier && entry.state == DeliveryState::sent; });
    if (sentBefore > 0 && nothingElse)
        return QStringLiteral("Nessuna lettera inviata: %1 già inviate in questo invio").arg(sentBefore);
    QStringList parts;
    if (written > 0)
        parts.append(QStringLiteral("Scritti %1").arg(written));
    else
        parts.append(QStringLiteral("Inviati %1").arg(sentNow));
    parts.append(QStringLiteral("non inviati %1").arg(count(entries, DeliveryState::notSent)));
    parts.append(QStringLiteral("rifiutati %1").arg(count(entries, DeliveryState::refused)));
    parts.append(QStringLiteral("da verificare %1").arg(count(entries, DeliveryState::uncertain)));
    if (byNumber) {
        parts.append(QStringLiteral("senza numero %1").arg(count(entries, DeliveryState::noNumber)));
        parts.append(
            QStringLiteral("numero non valido %1").arg(count(entries, DeliveryState::invalidNumber)));
    } else {
        parts.append(QStringLiteral("senza indirizzo %1").arg(count(entries, DeliveryState::noAddress)));
        parts.append(
            QStringLiteral("indirizzo non valido %1").arg(count(entries, DeliveryState::invalidAddress)));
    }
    // The counts from here on appear only when above zero, while those before are shown even at 0.
    if (const qsizetype notMade = count(entries, DeliveryState::notMade))
        parts.append(QStringLiteral("non creati %1").arg(notMade));
    if (sentBefore > 0)
        parts.append(QStringLiteral("già inviate in questo invio %1").arg(sentBefore));
    if (const qsizetype elsewhere = count(entries, DeliveryState::sentBefore))
        parts.append(QStringLiteral("già inviate di recente %1").arg(elsewhere));
    return parts.join(QStringLiteral(", "));
}
