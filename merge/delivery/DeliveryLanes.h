#pragma once

#include "merge/delivery/DeliveryEntry.h"
#include "merge/output/LetterSink.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Channel;
class Delivery;
class DeliveryJournal;
class DeliverySink;

// Hands the letters of a run over while the offices make the next ones,
// over one or more connections side by side. Each lane is a delivery of its
// own (its channel with its connection; the journal they share) working on
// a thread of its own, taking the next finished letter when it is free. A
// letter is read when it is ready, as the writer removes its file once
// told; when the lanes fall behind, a few dozen letters wait and the writer
// waits for them. When one lane stops the run (a refused login, the journal), the
// others hand over nothing more; the letters left are recorded by the lane
// that stopped, which sends nothing any more. Two letters of one key (the
// same client and equipment) are never on two lanes at once: the second
// waits, and then finds the first in the journal.
class DeliveryLanes : public LetterSink
{
public:
    struct Lane
    {
        std::unique_ptr<Channel> channel;
        std::shared_ptr<DeliveryJournal> journal; // one for every lane; null in a dry run
        std::unique_ptr<Delivery> delivery; // working with the two above
    };

    // Starts a thread for each lane; there is at least one.
    explicit DeliveryLanes(std::vector<Lane> lanes);
    // Abandons the letters not yet handed over (an interrupted run) after
    // the ones being sent.
    ~DeliveryLanes() override;
    DeliveryLanes(const DeliveryLanes &) = delete;
    DeliveryLanes &operator=(const DeliveryLanes &) = delete;

    void letterReady(const Recipient &letter, const QString &file) override;
    void letterFailed(const Recipient &letter, const QString &reason) override;

    // Waits until every letter told of has its outcome; then the lanes are
    // idle and what follows may be read.
    void finish();

    // Every lane's entries (the first lane's first), and the reason the run
    // stopped, empty when it did not.
    QList<DeliveryEntry> entries() const;
    QString stopReason() const;
    // The letters that cannot go this way, lane by lane, filled.
    QList<Recipient> unsendable() const;

private:
    struct Letter
    {
        Recipient recipient;
        QByteArray content;
        QString failure; // not empty: the letter failed
        LetterKey key;
    };
    void work(std::size_t lane);
    void queue(Letter letter);
    // The first waiting letter no lane is sending one of the same key.
    std::deque<Letter>::iterator nextFree();
    static void take(DeliverySink &sink, const Letter &letter);
    void stopAll();
    void joinLanes();

    std::vector<Lane> m_lanes;
    std::vector<std::unique_ptr<DeliverySink>> m_sinks;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Letter> m_waiting;
    QSet<LetterKey> m_inHand; // keys of the letters the lanes are on
    bool m_closed = false; // no more letters come: the lanes end when the queue is empty
    bool m_stopped = false; // the run stopped or was interrupted: the lanes end now
};
