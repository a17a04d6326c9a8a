/*
 * Runs conversions on a fixed set of threads, each with an Office of its own, fed from one queue.
 * submit() returns a future that carries the end or the exception of its work.
 */
#include "merge/output/ConversionPool.h"

#include "platform/office/Office.h"

ConversionPool::ConversionPool(int jobs, OfficeFactory makeOffice)
{
    // Zero or negative jobs still give one thread, or queued work would never run.
    for (int number = 1; number <= std::max(jobs, 1); ++number)
        m_threads.emplace_back([this, number, makeOffice] { serve(number, makeOffice); });
}

// Work still queued is done before the threads end; dropQueued() first avoids that wait.
ConversionPool::~ConversionPool()
{
    close();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ConversionPool::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
}

std::future<void> ConversionPool::submit(Work work)
{
    std::packaged_task<void(Office &)> task(std::move(work));
    std::future<void> result = task.get_future();
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return result;
}

void ConversionPool::dropQueued()
{
    // Declared before the lock, so the dropped tasks are destroyed after it is released; their
    // futures then report a broken promise.
    std::deque<std::packaged_task<void(Office &)>> abandoned;
    const std::lock_guard lock(m_mutex);
    abandoned.swap(m_queue);
}

std::future<void> ConversionPool::convert(const QString &odtPath, const QString &outPath)
{
    return submit([odtPath, outPath](Office &office) { office.convert(odtPath, outPath); });
}

void ConversionPool::serve(int number, const OfficeFactory &makeOffice)
{
    // Starting fails only later, inside the first piece of work, whose
    // future then carries the failure.
    const std::unique_ptr<Office> office = makeOffice(number);
    office->startInBackground();
    while (true) {
        std::packaged_task<void(Office &)> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Empty after the wait means closing, with nothing left to do.
            if (m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs outside the lock, so the other threads can take work meanwhile.
        task(*office);
    }
}
