#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends an office's process group when the work under way outlasts `limit`:
// a frozen office (stopped, looping) never answers, and a UNO call waiting
// for it would wait for ever. The call then fails as on an office that
// died. Destroying the watchdog ends the watch.
class OfficeWatchdog
{
public:
    OfficeWatchdog(qint64 processGroup, std::chrono::milliseconds limit);
    ~OfficeWatchdog();

    OfficeWatchdog(const OfficeWatchdog &) = delete;
    OfficeWatchdog &operator=(const OfficeWatchdog &) = delete;

    // Whether the limit passed and the office was ended.
    bool fired();

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread; // last: started once the rest is ready
};
