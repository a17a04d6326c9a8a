#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>

// One soffice process that we started, in a session (process group) of its
// own: soffice is a launcher that forks soffice.bin, so stopping it means
// stopping the whole group. The group never outlives this program, however
// the program ends, unless it was let go with detach().
class OfficeProcess
{
public:
    OfficeProcess() = default;
    ~OfficeProcess();

    OfficeProcess(const OfficeProcess &) = delete;
    OfficeProcess &operator=(const OfficeProcess &) = delete;

    // Runs `program` with `arguments` in `environment` ("NAME=value"
    // entries), stdin from /dev/null, stdout and stderr appended to
    // `logPath`. Throws OfficeError when it cannot run.
    void start(const QString &program, const QStringList &arguments, const QStringList &environment,
        const QString &logPath);

    // Polls without blocking; reaps the process once it has ended.
    bool isRunning();
    // The exit code once it has ended, 128 + signal when killed, -1 before.
    int exitCode() const { return m_exitCode; }
    pid_t pid() const { return m_pid; }

    // Asks the group to end (SIGTERM), kills it (SIGKILL) after `grace`;
    // returns once every process of the group has ended.
    void stop(std::chrono::milliseconds grace);
    // Waits up to `limit` for the process to end by itself.
    bool waitForExit(std::chrono::milliseconds limit);
    // Leaves the process running; it is no longer ours to stop.
    void detach();

    // Kills every office process group this program has started and not yet
    // seen end or let go, and refuses any start from then on (start()
    // throws OfficeError). Async-signal-safe: for a signal handler of a
    // command that is interrupted, since offices run in sessions of their
    // own and would outlive it.
    static void killAllStarted();
    // Whether killAllStarted() was called: nothing more should be begun.
    static bool startsRefused();

private:
    static bool groupHasLiveMembers(pid_t group);
    void startWatcher();
    // Tells the watcher the office is no longer its to end, and collects it.
    void releaseWatcher();

    pid_t m_pid = 0;
    int m_exitCode = -1;
    // A small process that ends the office's group should this program end
    // without stopping it (killed, crashed): it waits on a pipe whose
    // writing end only this program holds, which the system closes however
    // the program ends.
    pid_t m_watcher = 0;
    int m_watcherPipe = -1;
};
