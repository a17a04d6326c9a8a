/*
 * A thread waits on a condition variable under m_mutex until the destructor sets m_done or the
 * limit runs out.
 */
#include "platform/office/OfficeWatchdog.h"

#include <csignal>

OfficeWatchdog::OfficeWatchdog(qint64 processGroup, std::chrono::milliseconds limit)
    : m_thread([this, processGroup, limit] {
        std::unique_lock lock(m_mutex);
        // A group of 0 is skipped, because kill with 0 would signal our own process group.
        if (!m_finished.wait_for(lock, limit, [this] { return m_done; }) && processGroup > 0) {
            m_fired = true;
            ::kill(-pid_t(processGroup), SIGKILL);
        }
    })
{
}

OfficeWatchdog::~OfficeWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_all();
    m_thread.join();
}

bool OfficeWatchdog::fired()
{
    const std::lock_guard lock(m_mutex);
    return m_fired;
}
