#include "merge/output/ConversionPool.h"

#include "platform/office/Office.h"

ConversionPool::ConversionPool(int jobs, OfficeFactory makeOffice)
{
    m_starting = std::max(jobs, 1);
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

std::future<QList<int>> ConversionPool::convert(
    const QString &odtPath, const QString &outPath, qsizetype letters)
{
    // Owned by the work: dropped with it, the future reports a broken promise.
    auto result = std::make_shared<std::promise<QList<int>>>();
    std::future<QList<int>> future = result->get_future();
    submit([odtPath, outPath, letters, result](Office &office) {
        const auto convert = [&] {
            if (letters > 0)
                return office.convertLetters(odtPath, outPath, letters);
            office.convert(odtPath, outPath);
            return QList<int>();
        };
        try {
            try {
                result->set_value(convert());
            } catch (const OfficeTimeout &) {
                // The frozen office was ended; the next call starts a fresh one.
                result->set_value(convert());
            }
        } catch (...) {
            result->set_exception(std::current_exception());
        }
    });
    return future;
}

void ConversionPool::serve(int number, const OfficeFactory &makeOffice)
{
    std::unique_ptr<Office> office = makeOffice(number);
    office->startInBackground();
    bool started = true;
    try {
        office->waitUntilStarted();
    } catch (...) {
        started = false;
    }
    {
        const std::lock_guard lock(m_mutex);
        --m_starting;
        if (started) {
            ++m_serving;
        } else if (m_serving > 0 || m_starting > 0) {
            // The others take the work. The last one left serves anyway:
            // each piece then fails, saying why.
            return;
        }
    }
    for (int done = 0;; ++done) {
        std::packaged_task<void(Office &)> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (done == workPerOffice) {
            // The old office lets go of its profile before the new one
            // starts on it; a new one that cannot start says so in the work.
            office.reset();
            office = makeOffice(number);
            office->startInBackground();
            done = 0;
        }
        task(*office);
    }
}
