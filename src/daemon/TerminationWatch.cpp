/*
 * Carries SIGTERM from signal context to the event loop through an eventfd: the handler adds one
 * to its counter, the notifier finds the descriptor readable, and the connected lambda drains it
 * and runs the callback. The handler reaches the descriptor only through the process-wide gWakeFd,
 * which has to be set before the handler is installed.
 */
#include "daemon/TerminationWatch.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

const QString kEventFdLoc = QStringLiteral("F7803872-02CC-45C8-A3FC-D5E2642C9110");
const QString kHandlerLoc = QStringLiteral("5EA969AF-415E-433C-AC5B-F4690BFB7FFC");

std::atomic<int> gWakeFd{-1};

// Any thread may take the signal: only an async-signal-safe write that wakes the loop.
void onSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
    errno = savedErrno;
}

} // namespace

Result<std::unique_ptr<TerminationWatch>>
TerminationWatch::start(std::function<void()> onTerminate) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return Error::fromErrno(kEventFdLoc);
    std::unique_ptr<TerminationWatch> watch(new TerminationWatch(fd, std::move(onTerminate)));
    gWakeFd.store(fd);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) return Error::fromErrno(kHandlerLoc);
    return watch;
}

TerminationWatch::TerminationWatch(int eventFd, std::function<void()> onTerminate)
    : eventFd_(eventFd), onTerminate_(std::move(onTerminate)),
      notifier_(new QSocketNotifier(qintptr(eventFd), QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        // Reading sets the counter back to zero; left unread, the descriptor would stay readable
        // and the notifier would fire again. Three signals before the loop wakes give a count of 3
        // and one call.
        [[maybe_unused]] const ssize_t read = ::read(eventFd_, &count, sizeof count);
        onTerminate_();
    });
}

TerminationWatch::~TerminationWatch() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    gWakeFd.store(-1);
    // The notifier goes first, while the descriptor it watches is still open.
    delete notifier_;
    ::close(eventFd_);
}

} // namespace vorn::daemon
