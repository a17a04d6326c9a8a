#pragma once

#include "archive/core/Recipient.h"
#include "merge/delivery/Channel.h"
#include "merge/delivery/DeliveryEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <chrono>
#include <functional>
#include <optional>

class Clock;
class DeliveryJournal;
struct SendOutcome;

// Hands each letter over once through its channel, journaling before and
// after each handover so that a run started again skips what went. Paces
// handovers, retries what the other end turns away for now, and never
// retries a letter that may have gone (a handover that broke off after the
// whole letter was given): that one is "da verificare". A server that says
// it is closing, or turns away letter after letter for now, is waited for
// once as it asks; then the run stops, the letters left "non inviato" for
// the next run. A refused login or a TLS failure stops the run at once.
// Told of letters one at a time, from one thread.
class Delivery
{
public:
    struct Setup
    {
        QString runKey; // Mailing::key
        int perMinute = 0; // 0: no pacing
        bool resendUncertain = false; // letters left "in invio" by a crash are sent again
        QString dryRunFolder; // not empty: write the parcels there, send nothing, journal nothing
        int retries = 3;
        std::chrono::milliseconds firstRetryWait { 10000 }; // then three times longer each time
        std::chrono::milliseconds longestServerWait {
            600000
        }; // a server asking for longer is not waited for
        // Told before each wait for a retry, from the delivery's thread, in
        // Italian: "server non raggiungibile, nuovo tentativo tra 30 s".
        std::function<void(const QString &)> waiting;
        // True once the run is to stop: a wait that ends then is not
        // followed by a retry, and the letter stays "non inviato".
        std::function<bool()> stopRequested;
    };

    using Wait = std::function<void(std::chrono::milliseconds)>;

    // `journal` may be null for a dry run. `wait` sleeps (tests pass their own).
    Delivery(const Setup &setup, Channel &channel, DeliveryJournal *journal, const Clock &clock, Wait wait);

    // Hands over the filled letter whose file holds `file`; returns and
    // keeps what became of it. After the run has stopped, letters are
    // recorded "non inviato" without trying.
    DeliveryEntry deliver(const Recipient &letter, const QByteArray &file);

    // What this run already made of the letter: sent, or left "in invio" by
    // a crash and not to be sent again (it is then "da verificare");
    // nullopt when the letter is still to be handed over.
    std::optional<DeliveryEntry> earlierOutcome(const LetterKey &key) const;
    // Keeps an earlier outcome (or a letter skipped for another reason)
    // among the entries, as a letter told of.
    void keep(const DeliveryEntry &entry);

    // A letter that could not be made.
    DeliveryEntry notMade(const Recipient &letter, const QString &reason);

    // The run cannot go on (login, TLS, settings, journal, the server); the reason in Italian.
    bool stopped() const { return !m_stopReason.isEmpty(); }
    const QString &stopReason() const { return m_stopReason; }

    // Every letter told of, in that order.
    const QList<DeliveryEntry> &entries() const { return m_entries; }

    // A letter's entry before anything is done with it.
    static DeliveryEntry entryFor(const Recipient &letter, const QDateTime &time);

private:
    DeliveryEntry &kept(DeliveryEntry entry);
    bool journal(const DeliveryEntry &entry);
    void pace();
    void handOver(DeliveryEntry &entry, const Channel::Parcel &parcel);
    // Tells of the wait and waits; false when the run is to stop instead of retrying.
    bool waitBeforeRetry(const SendOutcome &outcome, std::chrono::milliseconds wait);
    // Once more after the wait the server asked for; the outcome it ends with.
    SendOutcome afterServerWait(const SendOutcome &closing, const Channel::Parcel &parcel);
    void writeDryRun(DeliveryEntry &entry, const Channel::Parcel &parcel);

    Setup m_setup;
    Channel &m_channel;
    DeliveryJournal *m_journal;
    const Clock &m_clock;
    Wait m_wait;
    QDateTime m_lastHandover;
    int m_lastTemporaryCode = 0; // the code the last letter was finally turned away with for now
    QString m_stopReason;
    QList<DeliveryEntry> m_entries;
};
