#pragma once

#include "archive/core/Recipient.h"
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/DeliveryLanes.h"
#include "merge/delivery/Mailing.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/SendOutcome.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Channel;
class DeliveryJournal;
class DeliveryLock;
class DeliverySink;
class LetterSink;

// One delivery run of a mailing through one channel, the same for
// plicora-merge and the window: the journal that says which letters of the
// mailing already went (and, as a safety net over every mailing, which went
// lately from the same prototype), one run of a mailing at a time, the login
// before any letter is made, and the sink that hands over each letter the
// writer finishes, filled as the merge filled it: the run reads nothing of
// the archive itself. Used from one thread at a time; the letters go either
// on that thread as the writer hands them over, or over lanes (connections
// side by side, each on a thread of its own) while the writer goes on.
class DeliveryRun
{
public:
    struct Setup
    {
        Mailing mailing;
        // A channel for each lane, each with its own connection.
        std::function<std::unique_ptr<Channel>()> makeChannel;
        bool resendUncertain = false;
        // Letters that went in the last `recentDays` days in another mailing
        // of a prototype of the same file name or content go again.
        bool sendAgain = false;
        int recentDays = 30;
        QString dryRunFolder; // not empty: files there, nothing handed over, no journal
        QString journalPath; // empty: DeliveryJournal::defaultPath()
        int perMinute = 0; // 0: no pacing
        Delivery::Wait wait; // sleeps between handovers and retries
        // Told of each wait before a retry, and asked whether to retry after
        // it: Delivery::Setup.
        std::function<void(const QString &)> waiting;
        std::function<bool()> stopRequested;
        std::chrono::milliseconds firstRetryWait { 10000 };
        // Connections side by side, each on a thread of its own, while the
        // offices make the next letters. 0: one connection, and each letter
        // is handed over on the writer's thread before the writer goes on
        // (a caller holding the writer holds the delivery too).
        int lanes = 0;
    };

    // `letters` as chosen, filled or not: the merge fills them.
    DeliveryRun(Setup setup, const QList<Recipient> &letters);
    ~DeliveryRun();
    DeliveryRun(const DeliveryRun &) = delete;
    DeliveryRun &operator=(const DeliveryRun &) = delete;

    // Opens the journal and takes the mailing's lock (nothing of either for
    // a dry run). False with an Italian line in `error`: the journal cannot
    // be opened, or another run of this mailing is under way (DeliveryLock::busyText).
    [[nodiscard]] bool open(QString *error);

    // Of this run's letters, after open: those this mailing already sent,
    // and when the latest of them went; those a run that stopped abruptly
    // left in doubt (not sent again unless resendUncertain); those sent
    // lately in another mailing of the prototype, as that mailing's rows
    // (their time is when they went), in the order of the letters.
    [[nodiscard]] qsizetype alreadySent() const { return m_alreadySent; }
    [[nodiscard]] QDateTime lastSent() const { return m_lastSent; }
    [[nodiscard]] qsizetype inDoubt() const { return m_inDoubt; }
    [[nodiscard]] const QList<DeliveryEntry> &sentElsewhere() const { return m_sentElsewhere; }
    // Whether the letters sent lately elsewhere go again; before begin.
    void setSendAgain(bool sendAgain) { m_setup.sendAgain = sendAgain; }

    // "N lettere già inviate in questo invio: saltate (invio del ...)", or
    // empty when there are none.
    [[nodiscard]] QString alreadySentText() const;
    // The same for `count` letters, the latest sent at `latest` (invalid: not said).
    [[nodiscard]] static QString alreadySentText(qsizetype count, const QDateTime &latest);
    // "già inviata il dd/MM/yyyy" for a row of sentElsewhere.
    [[nodiscard]] static QString sentBeforeText(const DeliveryEntry &earlier);

    // Connects and logs in without handing anything over; a dry run is
    // accepted at once. After open, before begin.
    [[nodiscard]] SendOutcome connect();

    // Keeps what the journal already settled among the entries (and the
    // letters sent lately elsewhere, unless they go again) and returns the
    // letters that still need their file, to be written to sink(). With
    // `wanted`, only the letters it accepts are looked at: the run's other
    // letters are neither made nor reported. Once, after open and connect.
    [[nodiscard]] QList<Recipient> begin(const std::function<bool(const Recipient &)> &wanted = {});

    // Takes each finished file and hands it over. After begin.
    LetterSink &sink();
    // Waits until every letter handed to sink() has its outcome (with
    // lanes, what follows may be read only then) and lets another run of
    // the mailing start. Once the letters are through, or the run ended
    // early.
    void finish();

    // The letter told of last and what became of it; without lanes only
    // (with lanes the letters end in any order), and nullopt before any.
    [[nodiscard]] std::optional<DeliveryEntry> lastTold() const;
    // Every letter looked at, in the order of the run's letters.
    [[nodiscard]] QList<DeliveryEntry> entries() const;
    // Why the run cannot go on (login, TLS, journal, the server), empty while it can.
    [[nodiscard]] QString stopReason() const;
    // The letters that cannot go this way (nowhere to receive them), filled
    // as they were made, in the order of the run's letters.
    [[nodiscard]] QList<Recipient> unsendable() const;

private:
    Setup m_setup;
    SystemClock m_clock;
    QList<Recipient> m_given;
    QString m_runKey;
    std::unique_ptr<DeliveryLock> m_lock;
    std::shared_ptr<DeliveryJournal> m_journal;
    std::vector<DeliveryLanes::Lane> m_lanes; // handed to m_sending by begin() when there are lanes
    Delivery *m_delivery = nullptr; // the first lane's
    Channel *m_channel = nullptr; // the first lane's
    qsizetype m_alreadySent = 0;
    QDateTime m_lastSent;
    qsizetype m_inDoubt = 0;
    QList<DeliveryEntry> m_sentElsewhere;
    QHash<QString, DeliveryEntry> m_earlier; // what earlier runs settled, by letter key, as open() read it
    std::unique_ptr<DeliverySink> m_inline; // without lanes
    std::unique_ptr<DeliveryLanes> m_sending; // with lanes
};
