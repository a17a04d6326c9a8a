#pragma once

#include <QDateTime>
#include <QString>

// What became of one letter of a delivery run, as the journal and the report
// keep it.
struct DeliveryEntry
{
    QString letterKey; // LetterKey::text
    QString clientId;
    QString clientName;
    QString address; // as sent: the mailboxes joined by ", "; else the archive's text
    QString messageId;
    QString state; // one of DeliveryState
    QString reply; // the server's reply, or why nothing was sent
    QDateTime time;
    QString sentCopy; // empty, or why the Sent copy failed
    bool earlier = false; // settled by an earlier run (not kept in the journal)
    // What the receipts read back say (ReceiptCheck::withDeliveries; kept
    // in the journal's own tables): the state (ReceiptState), the date of
    // delivery, the provider's identifier, the reason of a failure, the
    // SHA-256 of the receipt that decided it.
    QString delivery;
    QDateTime deliveredAt;
    QString providerId;
    QString deliveryReason;
    QString receipt;

    bool operator==(const DeliveryEntry &) const = default;
};

// The states of a letter, as the user reads them.
namespace DeliveryState {
inline const QString sending = QStringLiteral("in invio");
inline const QString sent = QStringLiteral("inviato");
inline const QString notSent = QStringLiteral("non inviato");
inline const QString refused = QStringLiteral("rifiutato");
inline const QString uncertain = QStringLiteral("da verificare");
inline const QString noAddress = QStringLiteral("senza indirizzo");
inline const QString invalidAddress = QStringLiteral("indirizzo non valido");
// The same for a fax: the client has no fax number, or none that can be dialled.
inline const QString noNumber = QStringLiteral("senza numero");
inline const QString invalidNumber = QStringLiteral("numero non valido");
inline const QString notMade = QStringLiteral("non creato");
inline const QString written = QStringLiteral("scritto"); // a dry run's file
// Sent in another mailing of the same prototype lately: not sent again unless asked.
inline const QString sentBefore = QStringLiteral("già inviata");

// A letter that cannot go this way, whatever the channel: it goes to paper.
inline bool cannotGo(const QString &state)
{
    return state == noAddress || state == invalidAddress || state == noNumber || state == invalidNumber;
}
} // namespace DeliveryState
