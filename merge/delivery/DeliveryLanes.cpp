/*
 * Passes letters from the writer's thread to the lane threads through one queue, and collects what
 * the lanes made of them. The mutex covers the queue, the keys in hand and the two end flags but
 * not the sending itself, so the lanes work side by side. finish() must follow the last letter: it
 * closes the queue, joins the threads and settles the leftovers on the caller's thread. The lists
 * and the stop reason are read without a lock, so they come after it.
 */
#include "merge/delivery/DeliveryLanes.h"

#include "merge/delivery/Channel.h"
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliverySink.h"

#include <QFile>
#include <algorithm>

DeliveryLanes::DeliveryLanes(std::vector<Lane> lanes)
    : m_lanes(std::move(lanes))
{
    // Every sink exists before the first thread starts, as work() indexes m_sinks without a lock.
    for (const Lane &lane : m_lanes)
        m_sinks.push_back(std::make_unique<DeliverySink>(*lane.delivery));
    for (std::size_t i = 0; i < m_lanes.size(); ++i)
        m_threads.emplace_back([this, i] { work(i); });
}

DeliveryLanes::~DeliveryLanes()
{
    stopAll();
    joinLanes();
}

namespace {

// Letters read and waiting for a lane, at most: each is a whole file in memory.
constexpr std::size_t mostWaiting = 48;

} // namespace

void DeliveryLanes::letterReady(const Recipient &letter, const QString &file)
{
    QFile content(file);
    if (!content.open(QIODevice::ReadOnly)) {
        letterFailed(letter, QStringLiteral("lettera illeggibile: %1").arg(content.errorString()));
        return;
    }
    queue({ letter, content.readAll(), {}, {} });
}

void DeliveryLanes::letterFailed(const Recipient &letter, const QString &reason)
{
    queue({ letter, {}, reason, {} });
}

void DeliveryLanes::queue(Letter letter)
{
    {
        std::unique_lock lock(m_mutex);
        // A stop ends this wait too: the lanes return then, and nobody would make room.
        m_changed.wait(lock, [this] { return m_stopped || m_waiting.size() < mostWaiting; });
        // After a stop nothing is sent: the letter is only recorded.
        if (m_stopped)
            letter.content.clear();
        letter.key = letter.recipient.key();
        m_waiting.push_back(std::move(letter));
    }
    // Writer and lanes sleep on the same condition, so waking just one could wake one that has
    // nothing to do.
    m_changed.notify_all();
}

void DeliveryLanes::work(std::size_t lane)
{
    for (;;) {
        Letter letter;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stopped || (m_closed && m_waiting.empty()) || nextFree() != m_waiting.end();
            });
            if (m_stopped || m_waiting.empty())
                return;
            const auto next = nextFree();
            // Taking the letter and marking its key happen under one lock, so no other lane can
            // pick a letter of that key in between.
            letter = std::move(*next);
            m_waiting.erase(next);
            m_inHand.insert(letter.key);
        }
        m_changed.notify_all(); // room for the writer
        take(*m_sinks.at(lane), letter);
        // The stop is set before the key is released, or another lane could start on the next
        // letter of that key.
        if (m_lanes.at(lane).delivery->stopped())
            stopAll();
        {
            const std::lock_guard lock(m_mutex);
            m_inHand.remove(letter.key);
        }
        m_changed.notify_all(); // a letter of the same key may go now
    }
}

// Needs m_mutex held, for the search and for as long as the iterator is used. With A in hand and
// A, B waiting it gives B, so a repeated key does not hold up the others.
std::deque<DeliveryLanes::Letter>::iterator DeliveryLanes::nextFree()
{
    return std::find_if(m_waiting.begin(), m_waiting.end(),
        [this](const Letter &letter) { return !m_inHand.contains(letter.key); });
}

void DeliveryLanes::take(DeliverySink &sink, const Letter &letter)
{
    if (!letter.failure.isEmpty())
        sink.letterFailed(letter.recipient, letter.failure);
    else
        sink.letterRead(letter.recipient, letter.content);
}

void DeliveryLanes::stopAll()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

void DeliveryLanes::joinLanes()
{
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void DeliveryLanes::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    joinLanes();
    // The lanes have ended: what is left, after a stop, goes to the lane
    // that stopped, which records it without sending.
    std::size_t stoppedLane = 0;
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        if (m_lanes.at(i).delivery->stopped())
            stoppedLane = i;
    }
    // Without a stop the queue is empty here, since a lane leaves only then.
    while (!m_waiting.empty()) {
        take(*m_sinks.at(stoppedLane), m_waiting.front());
        m_waiting.pop_front();
    }
}

QList<DeliveryEntry> DeliveryLanes::entries() const
{
    QList<DeliveryEntry> all;
    for (const Lane &lane : m_lanes)
        all += lane.delivery->entries();
    return all;
}

QString DeliveryLanes::stopReason() const
{
    for (const Lane &lane : m_lanes) {
        if (lane.delivery->stopped())
            return lane.delivery->stopReason();
    }
    return {};
}

QList<Recipient> DeliveryLanes::unsendable() const
{
    QList<Recipient> all;
    for (const std::unique_ptr<DeliverySink> &sink : m_sinks)
        all += sink->unsendable();
    return all;
}
