#pragma once

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/MailTemplate.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class Clock;
class DeliveryJournal;
class MailTransport;
class SentFolder;

// Sends each letter once as a PDF attached to a message to the client's
// addresses, journaling before and after each handover so that a run
// started again skips what was sent. Paces handovers, retries what the
// server turns away for now, and stops the run at a refused login or a
// TLS failure. Told of letters one at a time, from one thread.
class MailDelivery
{
public:
    struct Setup
    {
        QString prototypePath;
        MailTemplate texts;
        QString fromName;
        QString fromAddress;
        QString replyTo;
        int perMinute = 0; // 0: no pacing
        QString runKey; // DeliveryKeys::runKey
        bool resendUncertain = false; // letters left "in invio" by a crash are sent again
        QString dryRunFolder; // not empty: write .eml files there, send nothing, journal nothing
        int retries = 3;
        std::chrono::milliseconds firstRetryWait { 10000 }; // then three times longer each time
    };

    using Wait = std::function<void(std::chrono::milliseconds)>;

    // `transport` and `journal` may be null for a dry run; `sentFolder` is
    // null without a Sent copy. `wait` sleeps (tests pass their own).
    MailDelivery(const Setup &setup, MailTransport *transport, SentFolder *sentFolder,
        DeliveryJournal *journal, const Clock &clock, Wait wait);

    // Sends the letter `pdf` for this client and equipment; returns and
    // keeps what became of it. After the run has stopped, letters are
    // recorded "non inviato" without trying.
    DeliveryEntry deliver(
        const ClientRecordData &client, const EquipmentRecordData &equipment, const QByteArray &pdf);

    // What this run already made of the letter, when it needs no PDF: sent,
    // or left "in invio" by a crash and not to be sent again (it is then
    // "da verificare"). Kept among the entries like any letter told of;
    // nullopt when the letter is still to be sent.
    std::optional<DeliveryEntry> settled(
        const ClientRecordData &client, const EquipmentRecordData &equipment);
    // Whether settled() would answer, without keeping anything.
    bool isSettled(const ClientRecordData &client, const EquipmentRecordData &equipment) const;

    // A letter that could not be made.
    DeliveryEntry notMade(
        const ClientRecordData &client, const EquipmentRecordData &equipment, const QString &reason);

    // The run cannot go on (login, TLS, settings, journal); the reason in Italian.
    bool stopped() const { return !m_stopReason.isEmpty(); }
    const QString &stopReason() const { return m_stopReason; }

    // Every letter told of, in that order.
    const QList<DeliveryEntry> &entries() const { return m_entries; }

private:
    // A letter's entry as far as its client tells, at this moment.
    DeliveryEntry entryFor(const ClientRecordData &client, const EquipmentRecordData &equipment) const;
    DeliveryEntry &keep(DeliveryEntry entry);
    std::optional<DeliveryEntry> earlierOutcome(const QString &letterKey) const;
    DeliveryEntry &keepEarlier(const DeliveryEntry &earlier);
    bool journal(const DeliveryEntry &entry);
    void pace();
    void handOver(DeliveryEntry &entry, const QStringList &to, const QByteArray &message);

    Setup m_setup;
    MailTransport *m_transport;
    SentFolder *m_sentFolder;
    DeliveryJournal *m_journal;
    const Clock &m_clock;
    Wait m_wait;
    QDateTime m_lastHandover;
    QString m_stopReason;
    QList<DeliveryEntry> m_entries;
};

// The keys that tell runs and letters apart in the journal.
namespace DeliveryKeys {

// A letter: the client and the equipment it is filled with.
QString letterKey(const ClientRecordData &client, const EquipmentRecordData &equipment);

// A run: what makes its messages what they are. The same prototype, texts,
// letters and settings give the same key, so running the same command again
// resumes the run.
QString runKey(const QByteArray &prototype, const MailTemplate &texts, const QStringList &letterKeys,
    const QStringList &settings);

} // namespace DeliveryKeys
