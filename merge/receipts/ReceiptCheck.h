#pragma once

#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/DeliveryReceipt.h"

#include <QList>
#include <QString>
#include <QStringList>

class Clock;
class DeliveryJournal;
class MailFolder;

// Reads back what became of the letters sent by e-mail or PEC: the
// provider's receipts and the bounces that arrive in the sender's own
// folder. Only the messages that arrived since the last check are read
// (the folder's UIDVALIDITY and last UID are kept in the journal), and the
// folder is never changed. A receipt counts only when it holds together
// (MailReceipt) and speaks of a Message-ID this journal sent, and of one of
// that letter's addresses; anything else is ignored and counted. Each
// receipt that counts is kept byte for byte in `keptFolder`, named by its
// SHA-256, before the journal records it; the journal records a check in
// one transaction, or nothing at all when the folder could not be read
// to its end.
class ReceiptCheck
{
public:
    // A receipt is a few kilobytes, with the original message a few
    // megabytes; anything larger is no receipt and is not fetched.
    static constexpr qint64 largestReceipt = 32 << 20;

    struct Setup
    {
        QString folderKey; // the folder as the journal knows it: its URL and user
        QString keptFolder; // where the receipts are kept (keptFolderBeside)
        const Clock *clock = nullptr;
    };

    struct Result
    {
        qsizetype read = 0; // messages fetched from the folder
        qsizetype recognised = 0; // receipts and bounces that counted
        qsizetype unrecognised = 0;
        QStringList problems; // why each was not recognised, for the log
        QString error; // not empty: the check failed and recorded nothing
    };

    static Result check(MailFolder &folder, DeliveryJournal &journal, const Setup &setup);

    // "Ricevute" beside the journal file.
    static QString keptFolderBeside(const QString &journalPath);

    // What the receipts say of a letter as a whole.
    struct LetterDelivery
    {
        QString state; // ReceiptState; empty for a letter that was never sent
        QDateTime date; // of the delivery, or of the receipt that decided the state
        QString providerId;
        QString reason; // "Casella piena"; with several addresses "indirizzo: motivo; ..."
        QString receipt; // SHA-256 of the receipt that decided it, or empty
        QList<AddressDelivery> addresses; // one for each address the letter went to
    };

    // A letter's state from its addresses': the worst of them, so a letter
    // that failed for one address reads as failed; "da verificare (nessuna
    // ricevuta)" for an address accepted 24 hours before `now` or longer
    // that has no delivery receipt.
    static LetterDelivery stateOf(
        const DeliveryEntry &entry, const DeliveryJournal &journal, const QDateTime &now);

    // `entries` with their delivery columns filled from the journal.
    static QList<DeliveryEntry> withDeliveries(
        const QList<DeliveryEntry> &entries, const DeliveryJournal &journal, const QDateTime &now);

    // "Consegnate 3, mancata consegna 1, ..., ricevute non riconosciute: N".
    static QString totals(const QList<DeliveryEntry> &entries, qsizetype unrecognised);

    // Whether a letter in `state` did not arrive: not delivered, not
    // accepted, a virus, bounced. (No receipt after 24 hours is for a
    // person to look into, not a failure yet.)
    static bool failed(const QString &state);

    // The mailboxes of a journal row's address, as receipts name them.
    static QStringList addressesOf(const DeliveryEntry &entry);
};
