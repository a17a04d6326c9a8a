/*
 * Runs one job at a time on a std::thread, steered by two atomic flags and one condition variable
 * that pause, stop and timed waits share.
 */
#include "app/core/BackgroundTask.h"

#include <QMetaObject>

BackgroundTask::BackgroundTask(QObject *parent)
    : QObject(parent)
{
}

BackgroundTask::~BackgroundTask()
{
    stop();
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundTask::launch(std::function<void()> job)
{
    if (m_worker.joinable())
        m_worker.join();
    // Cleared only after the join, since a previous job still running would otherwise miss its
    // stop request.
    m_stop = false;
    m_paused = false;
    m_worker = std::thread(std::move(job));
}

void BackgroundTask::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void BackgroundTask::joinFinished()
{
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundTask::pause()
{
    m_paused = true;
}

void BackgroundTask::resume()
{
    {
        const std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

void BackgroundTask::stop()
{
    {
        // Setting the flag under the mutex keeps a waiter from testing it, missing the notify and
        // then sleeping on.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

bool BackgroundTask::waitWhilePaused()
{
    std::unique_lock lock(m_mutex);
    // Stop outranks pause: stopping a paused job wakes it and yields false.
    m_wake.wait(lock, [this] { return !m_paused || m_stop; });
    return !m_stop;
}

std::function<void(std::chrono::milliseconds)> BackgroundTask::interruptibleWait()
{
    return [this](std::chrono::milliseconds wait) {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, wait, [this] { return bool(m_stop); });
    };
}
