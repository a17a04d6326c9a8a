#include "merge/batch/BatchInterruption.h"

#include "platform/office/OfficeProcess.h"

#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t deferred = 0;

// Time the run has to clean up after a signal. Its offices are gone by
// then (killed by the handler, none started after it), and their watchers
// end any the command could not.
constexpr unsigned int cleanUpSeconds = 2;

constexpr int endingSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

[[noreturn]] void endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    _exit(128 + signal);
}

extern "C" void onEndingSignal(int signal)
{
    OfficeProcess::killAllStarted();
    if (!deferred)
        endBy(signal);
    received = signal;
    ::alarm(cleanUpSeconds);
}

extern "C" void onCleanUpOverdue(int)
{
    endBy(received);
}

} // namespace

namespace BatchInterruption {

void install()
{
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    // A second signal finds the default action: the user who insists is
    // not kept waiting for the clean-up.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : endingSignals)
        sigaction(signal, &action, nullptr);
    struct sigaction overdue = {};
    overdue.sa_handler = onCleanUpOverdue;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
}

void deferEnding()
{
    deferred = 1;
}

int requested()
{
    return received;
}

void endAsAsked()
{
    endBy(received);
}

} // namespace BatchInterruption
