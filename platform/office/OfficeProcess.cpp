#include "platform/office/OfficeProcess.h"

#include "platform/office/OfficeError.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The groups killAllStarted() stops. Plain atomics, so a signal handler can
// read them; a command never runs more offices than there are slots.
constexpr int kSlots = 64;
std::atomic<pid_t> startedGroups[kSlots];
// Set once the command is ending: no office may start after that.
std::atomic<bool> refusingStarts { false };
static_assert(std::atomic<bool>::is_always_lock_free);

void remember(pid_t group)
{
    for (std::atomic<pid_t> &slot : startedGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void forget(pid_t group)
{
    for (std::atomic<pid_t> &slot : startedGroups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// Signals that end a command stay blocked while an office is started and
// remembered, so none can slip in between.
class TerminationSignalsBlocked
{
public:
    TerminationSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_previous);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

} // namespace

// Processes that have ended but wait for a parent to collect them still
// belong to their group, so the group is looked at member by member.
bool OfficeProcess::groupHasLiveMembers(pid_t group)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything, so
        // the fields are counted from its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z")
            return true;
    }
    return false;
}

void OfficeProcess::killAllStarted()
{
    // First: a start under way on another thread either sees it, or has
    // already remembered its group, which is killed below.
    refusingStarts = true;
    for (std::atomic<pid_t> &slot : startedGroups) {
        const pid_t group = slot.exchange(0);
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

bool OfficeProcess::startsRefused()
{
    return refusingStarts;
}

void OfficeProcess::detach()
{
    forget(m_pid);
    releaseWatcher();
    m_pid = 0;
}

OfficeProcess::~OfficeProcess()
{
    if (m_pid > 0)
        stop(0ms);
    releaseWatcher();
}

void OfficeProcess::startWatcher()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    // "keep" means let it be; the end of the pipe without it means end it.
    const QByteArray group = QByteArray::number(m_pid);
    const char *argv[] = { "/bin/sh", "-c", "read -r word; [ \"$word\" = keep ] || kill -9 \"-$1\"", "sh",
        group.constData(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Out of reach of a Ctrl+C meant for this program, like the office.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t watcher = 0;
    const int error
        = posix_spawn(&watcher, argv[0], &actions, &attributes, const_cast<char **>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (error != 0) {
        ::close(ends[1]);
        return;
    }
    m_watcher = watcher;
    m_watcherPipe = ends[1];
}

void OfficeProcess::releaseWatcher()
{
    if (m_watcherPipe < 0)
        return;
    const char keep[] = "keep\n";
    [[maybe_unused]] const ssize_t written = ::write(m_watcherPipe, keep, sizeof keep - 1);
    ::close(m_watcherPipe);
    m_watcherPipe = -1;
    int status = 0;
    ::waitpid(m_watcher, &status, 0);
    m_watcher = 0;
}

namespace {

// A null-terminated array of C strings over `storage`, which must outlive it.
std::vector<char *> cStrings(std::vector<QByteArray> &storage)
{
    std::vector<char *> strings;
    for (QByteArray &bytes : storage)
        strings.push_back(bytes.data());
    strings.push_back(nullptr);
    return strings;
}

} // namespace

void OfficeProcess::start(const QString &program, const QStringList &arguments,
    const QStringList &environment, const QString &logPath)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv = cStrings(storage);
    std::vector<QByteArray> environmentStorage;
    for (const QString &entry : environment)
        environmentStorage.push_back(entry.toLocal8Bit());
    std::vector<char *> envp = cStrings(environmentStorage);

    const QByteArray log = QFile::encodeName(logPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Inherited pipes would keep our own output open for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a Ctrl+C meant for Plicora does not reach it, and the
    // group can be stopped as a whole.
    // The signals blocked around the start below must not stay blocked in it.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    const QString refused = QStringLiteral("LibreOffice non viene avviato: il comando sta terminando.");
    pid_t pid = 0;
    const TerminationSignalsBlocked blocked;
    if (refusingStarts)
        throw OfficeError(refused);
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT) {
        throw OfficeError(
            QStringLiteral("LibreOffice non è installato: il programma \"%1\" non è stato trovato.")
                .arg(program));
    }
    if (error != 0) {
        throw OfficeError(QStringLiteral("Impossibile avviare LibreOffice (\"%1\"): %2.")
                              .arg(program, QString::fromLocal8Bit(std::strerror(error))));
    }
    m_pid = pid;
    m_exitCode = -1;
    remember(pid);
    // The signal may have been taken by another thread meanwhile.
    if (refusingStarts) {
        ::kill(-pid, SIGKILL);
        waitForExit(5s);
        throw OfficeError(refused);
    }
    startWatcher();
}

bool OfficeProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == 0)
        return true;
    if (result == m_pid)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // soffice.bin must not outlive its launcher; the group still exists now,
    // so its id cannot belong to anyone else yet.
    ::kill(-m_pid, SIGKILL);
    forget(m_pid);
    releaseWatcher();
    m_pid = 0;
    return false;
}

bool OfficeProcess::waitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void OfficeProcess::stop(std::chrono::milliseconds grace)
{
    if (!isRunning())
        return;
    const pid_t group = m_pid;
    ::kill(-group, SIGTERM);
    if (!waitForExit(grace)) {
        ::kill(-group, SIGKILL);
        waitForExit(5s);
    }
    // The launcher we started may end before the office it runs
    // (soffice.bin): stopped means the whole group is gone.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (groupHasLiveMembers(group) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (groupHasLiveMembers(group))
        ::kill(-group, SIGKILL);
}
