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

class DeliveryJournal;
class MailDelivery;
class MailSink;
class MailTransport;
class SentFolder;

// Mails the letters of a run while the offices make the next ones, over one
// or more connections side by side. Each lane is a delivery of its own (its
// connection, its Sent folder; the journal they share) working on a
// thread of its own, taking the next finished letter when it is free. A
// letter is read when it is ready, as the writer removes its file once
// told; when the lanes fall behind, a few dozen letters wait and the writer
// waits for them. When one lane stops the run (a refused login, the journal), the
// others hand over nothing more; the letters left are recorded by the lane
// that stopped, which sends nothing any more. Two letters of one key (the
// same client and equipment) are never on two lanes at once: the second
// waits, and then finds the first in the journal.
class MailLanes : public LetterSink
{
public:
    struct Lane
    {
        std::unique_ptr<MailTransport> transport; // null in a dry run
        std::unique_ptr<SentFolder> sentFolder; // null without a Sent copy
        std::shared_ptr<DeliveryJournal> journal; // one for every lane; null in a dry run
        std::unique_ptr<MailDelivery> delivery; // working with the three above
    };

    // Starts a thread for each lane; there is at least one.
    explicit MailLanes(std::vector<Lane> lanes);
    // Abandons the letters not yet handed over (an interrupted run) after
    // the ones being sent.
    ~MailLanes() override;
    MailLanes(const MailLanes &) = delete;
    MailLanes &operator=(const MailLanes &) = delete;

    void letterReady(const Recipient &letter, const QString &file) override;
    void letterFailed(const Recipient &letter, const QString &reason) override;

    // Waits until every letter told of has its outcome; then the lanes are
    // idle and what follows may be read.
    void finish();

    // Every lane's entries (the first lane's first), and the reason the run
    // stopped, empty when it did not.
    QList<DeliveryEntry> entries() const;
    QString stopReason() const;
    // The letters that cannot go by mail, lane by lane.
    QList<Recipient> unsendable() const;

private:
    struct Letter
    {
        Recipient recipient;
        QByteArray pdf;
        QString failure; // not empty: the letter failed
        QString key; // DeliveryKeys::letterKey
    };
    void work(std::size_t lane);
    void queue(Letter letter);
    // The first waiting letter no lane is sending one of the same key.
    std::deque<Letter>::iterator nextFree();
    static void take(MailSink &sink, const Letter &letter);
    void stopAll();
    void joinLanes();

    std::vector<Lane> m_lanes;
    std::vector<std::unique_ptr<MailSink>> m_sinks;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Letter> m_waiting;
    QSet<QString> m_inHand; // keys of the letters the lanes are on
    bool m_closed = false; // no more letters come: the lanes end when the queue is empty
    bool m_stopped = false; // the run stopped or was interrupted: the lanes end now
};
