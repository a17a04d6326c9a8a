#pragma once

#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Office;

// Offices working side by side, each on a thread of its own, taking work
// from one queue in the order it was given. Each office is created, used
// and destroyed on its own thread, so none is ever shared. An office that
// cannot start (another run holds the free profiles) leaves the work to
// those that did; when none starts, the work fails with the reason.
class ConversionPool
{
public:
    // Makes office number 1..jobs (each needs a private profile of its own).
    // Must not throw: an office that cannot start says so in its first call.
    using OfficeFactory = std::function<std::unique_ptr<Office>(int number)>;
    using Work = std::function<void(Office &office)>;

    // Starts `jobs` offices in the background now (at least one).
    ConversionPool(int jobs, OfficeFactory makeOffice);
    // Lets the queued work finish, then stops every office.
    ~ConversionPool();

    ConversionPool(const ConversionPool &) = delete;
    ConversionPool &operator=(const ConversionPool &) = delete;

    int jobs() const { return int(m_threads.size()); }

    // An office takes at most this much work, then a fresh one takes its
    // place: LibreOffice keeps some 2 MB of every document it converted
    // after closing it, and a run of 50,000 letters gives each office a
    // hundred of them.
    static constexpr int workPerOffice = 20;

    // Queues work for the next free office. The future carries its failure.
    std::future<void> submit(Work work);

    // Queues the office's conversion of `odtPath` to `outPath` (the format
    // is `outPath`'s extension); the future throws when it fails. For a
    // document of `letters` merged letters (when not 0) it carries what
    // Office::convertLetters returns: each letter's first page, for a PDF.
    // A conversion that outlasts its time limit is tried once more, on a
    // fresh office.
    std::future<QList<int>> convert(const QString &odtPath, const QString &outPath, qsizetype letters = 0);

    // Lets each office end once the queue is empty, without waiting: the
    // offices shut down while the caller goes on. No work may follow.
    void close();

    // Abandons the work not yet begun: its futures report a broken
    // promise. Work under way goes on.
    void dropQueued();

private:
    void serve(int number, const OfficeFactory &makeOffice);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void(Office &)>> m_queue;
    bool m_closing = false;
    int m_starting = 0; // offices not yet started or failed
    int m_serving = 0; // offices started
    std::vector<std::thread> m_threads;
};
