#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One long job at a time on a thread of its own, so that the window that
// started it stays responsive: the job reports through post() and asks its
// questions through ask(), both run on the thread that owns this object.
// Pause holds the job where it next calls waitWhilePaused(); stop ends every
// wait and question at once and is for the job to notice (stopRequested()).
class BackgroundTask : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundTask(QObject *parent = nullptr);
    // Stops the job in hand and waits for it to end.
    ~BackgroundTask() override;

    bool isBusy() const { return m_worker.joinable(); }

    // Starts `job` on the task's thread; the job before it has ended.
    void launch(std::function<void()> job);
    // Runs `call` on the owning thread, later.
    void post(std::function<void()> call);
    // Ends the job's thread once the job has returned; from the owning
    // thread, in the job's last post.
    void joinFinished();

    // Runs `question` on the owning thread and waits for its answer; nullopt
    // when the task is stopped meanwhile. From the job only.
    template <typename Answer> std::optional<Answer> ask(std::function<Answer()> question)
    {
        struct Asked
        {
            std::optional<Answer> answer;
            bool given = false;
        };
        const auto asked = std::make_shared<Asked>();
        post([this, asked, question] {
            Answer answer = question();
            {
                const std::lock_guard lock(m_mutex);
                asked->answer = std::move(answer);
                asked->given = true;
            }
            m_wake.notify_all();
        });
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return asked->given || m_stop; });
        return asked->given ? asked->answer : std::nullopt;
    }

    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    void stop();
    bool stopRequested() const { return m_stop; }

    // Holds the job while paused; false once it is to stop. From the job only.
    bool waitWhilePaused();
    // A wait (pacing, retries) that ends early when the task stops.
    std::function<void(std::chrono::milliseconds)> interruptibleWait();

private:
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_paused { false };
};
