#pragma once

#include "archive/core/Recipient.h"
#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/MailDelivery.h"
#include "merge/delivery/MailLanes.h"
#include "merge/delivery/MailSettings.h"
#include "merge/delivery/MailTemplate.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/SendOutcome.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Archive;
class DeliveryJournal;
class LetterSink;
class MailSink;

// One run of letters by e-mail, the same for plicora-merge and the window:
// each letter read with the client row and equipment its message is filled
// with, the journal that says which of them this run already sent, the
// login before any letter is made, and the sink that mails each letter the
// writer finishes. Used from one thread at a time; the letters go either
// on that thread as the writer hands them over, or over lanes (connections
// side by side, each on a thread of its own) while the writer goes on.
class MailRun
{
public:
    struct Setup
    {
        QString prototypePath;
        MailTemplate texts;
        MailSettings settings;
        QString password; // of settings.user; kept in memory only
        QString imapSent; // the Sent folder's URL; empty: no copy
        bool resendUncertain = false;
        QString dryRunFolder; // not empty: .eml files there, no server, no journal
        QString journalPath; // empty: DeliveryJournal::defaultPath()
        // The equipment the message texts are filled with, when they name
        // equipment; empty: presetOrOnlyEquipment.
        std::function<EquipmentRecordData(const Recipient &)> equipmentFor;
        MailDelivery::Wait wait; // sleeps between handovers and retries
        std::chrono::milliseconds firstRetryWait { 10000 };
        // Connections that mail side by side, each on a thread of its own,
        // while the offices make the next letters. 0: one connection, and
        // each letter is mailed on the writer's thread before the writer
        // goes on (a caller holding the writer holds the mail too).
        int lanes = 0;
    };

    // Reads each letter's client row, and its equipment when the texts name
    // equipment, from `archive`, the run's snapshot, now. Throws
    // DatabaseError as the readers do in a run.
    MailRun(Setup setup, const Archive &archive, const QList<Recipient> &letters);
    ~MailRun();
    MailRun(const MailRun &) = delete;
    MailRun &operator=(const MailRun &) = delete;

    // The equipment a letter of its own names, else the client's one piece;
    // empty when the client owns none or several.
    static EquipmentRecordData presetOrOnlyEquipment(const Archive &archive, const Recipient &letter);

    // Opens the journal (nothing for a dry run). False with an Italian line
    // in `error`.
    [[nodiscard]] bool openJournal(QString *error);

    // Of this run's letters, those the journal has as sent, and those a run
    // that stopped abruptly left in doubt (not sent again unless
    // resendUncertain). After openJournal, before begin.
    [[nodiscard]] qsizetype alreadySent() const;
    [[nodiscard]] qsizetype inDoubt() const;

    // Connects, negotiates TLS and logs in without sending anything; a dry
    // run is accepted at once. Before begin.
    [[nodiscard]] SendOutcome connect();

    // Keeps what the journal already settled among the entries and returns
    // the letters that still need their PDF, to be written to sink(). With
    // `wanted`, only the letters it accepts (a filled letter) are looked at:
    // the run's other letters are neither made nor reported. Once, after
    // openJournal and connect.
    [[nodiscard]] QList<Recipient> begin(const std::function<bool(const Recipient &)> &wanted = {});

    // Takes each finished PDF and mails it. After begin.
    LetterSink &sink();
    // Waits until every letter handed to sink() has its outcome; with lanes,
    // what follows may be read only then. Nothing to wait for without lanes.
    void finish();

    // The first connection's delivery: with lanes, only what it mailed.
    const MailDelivery &delivery() const { return *m_delivery; }
    // Every letter looked at: without lanes in the order told, with lanes
    // in the order of the run's letters.
    [[nodiscard]] QList<DeliveryEntry> entries() const;
    // Why the run cannot go on (login, TLS, journal), empty while it can.
    [[nodiscard]] QString stopReason() const;
    // The letters that cannot go by mail (no address, or not a mailbox), as
    // they were given, in the order given.
    [[nodiscard]] QList<Recipient> unsendable() const;

private:
    void makeDelivery();

    Setup m_setup;
    SystemClock m_clock;
    QList<Recipient> m_given;
    QList<Recipient> m_filled;
    QList<Recipient> m_forMerge; // index-aligned with m_filled
    QString m_runKey;
    // A connection each; handed to m_sending by begin() when there are lanes.
    std::vector<MailLanes::Lane> m_lanes;
    MailTransport *m_transport = nullptr; // the first lane's
    DeliveryJournal *m_journal = nullptr; // the lanes'
    MailDelivery *m_delivery = nullptr; // the first lane's
    std::unique_ptr<MailSink> m_mailSink; // without lanes
    std::unique_ptr<MailLanes> m_sending; // with lanes
    std::unique_ptr<LetterSink> m_sink;
};
