#include "platform/core/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The handler may only make async-signal-safe calls: it writes the signal's
// number into a socket that the event loop watches. The socket lives as long
// as the process, so a late signal never writes into a reused descriptor.
int sockets[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &byte, 1);
    errno = savedErrno;
}

void setAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (sockets[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return; // the signals keep their default action
        // A full socket drops a signal rather than blocking the handler.
        ::fcntl(sockets[0], F_SETFL, ::fcntl(sockets[0], F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    setAction(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (m_notifier)
        setAction(SIG_DFL);
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    if (::read(sockets[1], &byte, 1) == 1)
        emit received(byte);
}
