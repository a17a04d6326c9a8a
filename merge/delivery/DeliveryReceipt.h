#pragma once

#include <QDateTime>
#include <QString>

// What the receipts say of one address a letter was sent to, as the journal
// keeps it: the state (ReceiptState), when the provider says it happened,
// the provider's identifier of the receipt, its reason when the delivery
// failed, the SHA-256 of the receipt kept, and when the message was
// accepted (the 24 hours without a delivery receipt count from there).
struct AddressDelivery
{
    QString messageId; // without angle brackets
    QString address; // lower case, ASCII form
    QString state;
    QDateTime date;
    QString providerId;
    QString reason;
    QString receipt; // SHA-256, hex
    QDateTime accepted;

    bool operator==(const AddressDelivery &) const = default;
};

// One receipt kept beside the journal, byte for byte, named by its SHA-256.
struct KeptReceipt
{
    QString sha256;
    QString messageId;
    QString address; // empty when it speaks of every recipient (acceptance)
    QString type; // X-Ricevuta, or "bounce" for a delivery status notification
    QDateTime date;
    QString providerId;
    QString reason;
    quint32 uid = 0; // in the folder it was read from
};

// How far a receipts folder was read: its UIDVALIDITY and the last UID read.
struct ReceiptFolderMark
{
    quint32 uidValidity = 0;
    quint32 lastUid = 0;
};

// The states of an address, and of a letter, once its receipts are read.
namespace ReceiptState {
inline const QString sent = QStringLiteral("inviato");
inline const QString accepted = QStringLiteral("accettata");
inline const QString delivered = QStringLiteral("consegnata");
inline const QString notDelivered = QStringLiteral("mancata consegna");
inline const QString notAccepted = QStringLiteral("non accettata");
inline const QString virus = QStringLiteral("virus");
inline const QString bounced = QStringLiteral("non recapitato");
inline const QString noReceipt = QStringLiteral("da verificare (nessuna ricevuta)");
} // namespace ReceiptState
