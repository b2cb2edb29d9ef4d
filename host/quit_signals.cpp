/*
 * Turns quit signals into a callback on the Qt event loop. The constructor makes a non-blocking
 * socket pair, installs one handler for every quit signal, and watches the read end with a
 * QSocketNotifier. The handler only writes the signal number into the pair. readPending drains the
 * pair on the loop and calls request once. The destructor puts the saved handlers back before
 * clearing writeEnd and closing the ends.
 */
#include "quit_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ovrin::host {

namespace {

constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

// The end the handler writes to; a handler can reach nothing but globals.
volatile sig_atomic_t writeEnd = -1;
// The dispositions found at construction, at the same index as their signal in quitSignals; the
// destructor restores them.
struct sigaction before[quitSignals.size()];

extern "C" void onQuitSignal(int signal)
{
    // The write can change errno under the interrupted code, so errno is saved here and restored
    // after.
    const int saved = errno;
    const char number = char(signal);
    // Non-blocking: with the pair full a request is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> r, QObject *parent) : QObject(parent), request(std::move(r))
{
    // On failure both ends are -1 and notifier stays null, so no handler is installed and the
    // destructor returns early.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        ends[0] = ends[1] = -1;
        return;
    }
    writeEnd = ends[1];
    notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readPending(); });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction(quitSignals[i], &action, &before[i]);
}

QuitSignals::~QuitSignals()
{
    if (!notifier)
        return;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction(quitSignals[i], &before[i], nullptr);
    writeEnd = -1;
    delete notifier;
    ::close(ends[0]);
    ::close(ends[1]);
}

void QuitSignals::readPending()
{
    // Several signals before the loop came round ask once.
    char numbers[16];
    ssize_t got = 0;
    int last = 0;
    // The read end is non-blocking, so the loop ends once the pair is empty, and only the last
    // byte survives: SIGINT then SIGTERM queued calls request(SIGTERM).
    while ((got = ::read(ends[0], numbers, sizeof numbers)) > 0)
        last = numbers[got - 1];
    if (last && request)
        request(last);
}

} // namespace ovrin::host
