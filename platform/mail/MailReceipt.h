#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What a message in the sender's own mailbox says of a message sent: a PEC
// receipt from the provider (X-Ricevuta at the top, its daticert.xml) or a
// delivery status notification (RFC 3464) naming the message sent. Read
// strictly: a message that claims to be either and does not hold together
// is Unrecognised, with the reason; a message that claims neither is
// NotReceipt. Texts are cleared of control characters.
struct MailReceipt
{
    enum class Kind
    {
        NotReceipt,
        Unrecognised,
        Pec,
        Bounce,
    };

    // A recipient an RFC 3464 report says the message failed for.
    struct Failure
    {
        QString address;
        QString status; // "5.1.1"
        QString reason; // the diagnostic, else the status
    };

    Kind kind = Kind::NotReceipt;
    QString problem; // why Unrecognised

    // The message it speaks of, without angle brackets: for a PEC receipt
    // X-Riferimento-Message-ID, which daticert.xml's msgid equals; for a
    // report the Message-ID of the headers it returns.
    QString messageId;

    // PEC: the type (X-Ricevuta, equal to postacert@tipo), the recipient of
    // a delivery receipt (dati/consegna), the provider's date, its
    // identifier (dati/identificativo), postacert@errore, and
    // dati/errore-esteso ("Casella piena").
    QString type;
    QString recipient;
    QDateTime date;
    QString providerId;
    QString error;
    QString reason;

    // Bounce: the recipients that failed (Action: failed).
    QList<Failure> failures;

    static MailReceipt read(const QByteArray &message);
    // Whether a message's header, all there is of it, claims a receipt or
    // a delivery report.
    static bool claimsReceipt(const QByteArray &header);

    // The PEC receipt types of the public technical rules.
    static const QStringList &pecTypes();
};
