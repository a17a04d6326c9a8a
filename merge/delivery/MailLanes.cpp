/*
 * Spreads the letters of one run over several deliveries, each driven by its own thread, through
 * one bounded queue. The writer's thread puts letters in, and each lane takes the first one whose
 * key no lane has in hand. The queue, the keys in hand and the two end flags are guarded by
 * m_mutex while the lanes run, and one condition variable serves writer and lanes, so changes are
 * announced to all. Results are gathered from the deliveries without a lock, hence only after
 * finish().
 */
#include "merge/delivery/MailLanes.h"

#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/MailDelivery.h"
#include "merge/delivery/MailSink.h"
#include "platform/mail/MailTransport.h"

#include <QFile>
#include <algorithm>

MailLanes::MailLanes(std::vector<Lane> lanes)
    : m_lanes(std::move(lanes))
{
    for (const Lane &lane : m_lanes)
        m_sinks.push_back(std::make_unique<MailSink>(*lane.delivery));
    // Threads start once every sink exists, because work() reads the sinks and lanes without a
    // lock.
    for (std::size_t i = 0; i < m_lanes.size(); ++i)
        m_threads.emplace_back([this, i] { work(i); });
}

MailLanes::~MailLanes()
{
    // Stopping first wakes the idle lanes, which joining alone would wait for without end.
    stopAll();
    joinLanes();
}

namespace {

// Letters read and waiting for a lane, at most: each is a whole PDF in memory.
constexpr std::size_t mostWaiting = 48;

} // namespace

void MailLanes::letterReady(const Recipient &letter, const QString &file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        letterFailed(letter, QStringLiteral("lettera illeggibile: %1").arg(pdf.errorString()));
        return;
    }
    queue({ letter, pdf.readAll(), {}, {} });
}

void MailLanes::letterFailed(const Recipient &letter, const QString &reason)
{
    queue({ letter, {}, reason, {} });
}

void MailLanes::queue(Letter letter)
{
    {
        std::unique_lock lock(m_mutex);
        // A stop also lets the writer through, as lanes that have ended would never make room for
        // it.
        m_changed.wait(lock, [this] { return m_stopped || m_waiting.size() < mostWaiting; });
        // After a stop nothing is sent: the letter is only recorded.
        if (m_stopped)
            letter.pdf.clear();
        letter.key = DeliveryKeys::letterKey(letter.recipient.client, letter.recipient.equipment);
        m_waiting.push_back(std::move(letter));
    }
    m_changed.notify_all();
}

void MailLanes::work(std::size_t lane)
{
    for (;;) {
        Letter letter;
        {
            std::unique_lock lock(m_mutex);
            // A closed queue that still holds letters keeps the lane waiting when all their keys
            // are in hand: one becomes free when its twin is done.
            m_changed.wait(lock, [this] {
                return m_stopped || (m_closed && m_waiting.empty()) || nextFree() != m_waiting.end();
            });
            if (m_stopped || m_waiting.empty())
                return;
            const auto next = nextFree();
            letter = std::move(*next);
            m_waiting.erase(next);
            // Done under the same lock as the removal, or another lane could pick a letter of the
            // same key in between.
            m_inHand.insert(letter.key);
        }
        m_changed.notify_all(); // room for the writer
        take(*m_sinks.at(lane), letter);
        // Comes before the key is released, so a letter waiting for that key is not taken up after
        // the stop.
        if (m_lanes.at(lane).delivery->stopped())
            stopAll();
        {
            const std::lock_guard lock(m_mutex);
            m_inHand.remove(letter.key);
        }
        m_changed.notify_all(); // a letter of the same key may go now
    }
}

std::deque<MailLanes::Letter>::iterator MailLanes::nextFree()
{
    return std::find_if(m_waiting.begin(), m_waiting.end(),
        [this](const Letter &letter) { return !m_inHand.contains(letter.key); });
}

void MailLanes::take(MailSink &sink, const Letter &letter)
{
    if (!letter.failure.isEmpty())
        sink.letterFailed(letter.recipient, letter.failure);
    else
        sink.letterRead(letter.recipient, letter.pdf);
}

void MailLanes::stopAll()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

void MailLanes::joinLanes()
{
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void MailLanes::finish()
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
    // With the threads joined, the queue needs no lock. Without a stop it is already empty, since
    // lanes end only on a stop or an empty closed queue.
    while (!m_waiting.empty()) {
        take(*m_sinks.at(stoppedLane), m_waiting.front());
        m_waiting.pop_front();
    }
}

QList<DeliveryEntry> MailLanes::entries() const
{
    QList<DeliveryEntry> all;
    for (const Lane &lane : m_lanes)
        all += lane.delivery->entries();
    return all;
}

QString MailLanes::stopReason() const
{
    // Several lanes may have stopped, each with its own reason; the first in lane order answers,
    // not the first in time.
    for (const Lane &lane : m_lanes) {
        if (lane.delivery->stopped())
            return lane.delivery->stopReason();
    }
    return {};
}

QList<Recipient> MailLanes::unsendable() const
{
    QList<Recipient> all;
    for (const std::unique_ptr<MailSink> &sink : m_sinks)
        all += sink->unsendable();
    return all;
}
