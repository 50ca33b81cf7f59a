/*
 * Turns SIGINT and SIGTERM into ordinary Qt events through a socket pair. The handler only writes
 * the signal's number at one end; the other is read outside signal context, by the notifier on the
 * event loop or by WaitForInput's own poll before it. Both paths end in Take.
 */
#include "cli/Interrupts.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    // Only what is safe in a signal handler: one byte, the signal's number, down the pipe.
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

Interrupts& Interrupts::Instance()
{
    static Interrupts instance;
    return instance;
}

Interrupts::Interrupts()
{
    // Without the pair no handler is installed, and poll skips the -1 left in signalPipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Interrupts::Take);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarting does not cover poll, hence the EINTR check in WaitForInput.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void Interrupts::Take()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) == 1)
        signal = byte;
    raised = true;
    emit Interrupted();
}

bool Interrupts::WaitForInput(int fd)
{
    pollfd waited[2] = {{fd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    while (!raised) {
        if (::poll(waited, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // the read that follows says what is wrong
        }
        // Checked first, so an interrupt wins over input that is ready too.
        if (waited[1].revents != 0)
            Take();
        else if (waited[0].revents != 0)
            return true;
    }
    return false;
}
