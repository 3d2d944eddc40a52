#include "engine/run/DesktopNotices.h"

#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"
#include "core/util/UniqueFd.h"
#include "engine/run/QuietSpawn.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kNoticeTimeout{10'000};

// The notice shown last, until the next one has waited for it.
struct PendingNotice {
    pid_t pid = -1;
    UniqueFd exited; // a pidfd, readable once the tool has ended
    Clock::time_point deadline;
};

std::mutex gNoticeMutex;
PendingNotice gLastNotice;

// Starts the last notice's tool. A process under load can take milliseconds to get a started
// tool through exec, which a run need not wait for; whatever touches gLastNotice joins it first.
struct NoticeStarter {
    std::thread thread;
    ~NoticeStarter() { settle(); }
    void settle() {
        if (thread.joinable()) thread.join();
    }
};
NoticeStarter gStarter;

// Also true when the tool can't be waited for (reaped already): nothing is left to wait on.
bool hasExited(pid_t pid) {
    const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
    return waited == pid || (waited < 0 && errno != EINTR);
}

// Waits for the tool until its deadline, then ends it; either way it is reaped.
void finish(PendingNotice& notice) {
    if (notice.pid <= 0) return;
    bool ended = hasExited(notice.pid);
    while (!ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(notice.deadline - Clock::now());
        if (left.count() <= 0) break;
        if (notice.exited.isValid()) {
            pollfd ready{notice.exited.get(), POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) < 0 && errno != EINTR) break;
        } else {
            ::usleep(10'000);
        }
        ended = hasExited(notice.pid);
    }
    if (!ended) {
        ::kill(notice.pid, SIGKILL);
        ::waitpid(notice.pid, nullptr, 0);
    }
    notice.pid = -1;
    notice.exited.reset();
}

} // namespace

void notifyWithTitle(const QString& title, const QString& description, bool sticky) {
    const QString program = ToolRunner::programPath(QStringLiteral("notify-send"));
    if (program.isEmpty()) return;
    QByteArrayList words = {
        QFile::encodeName(program), QByteArrayLiteral("--app-name=Vorn"),
        QStringLiteral("--icon=%1/VornPro.png").arg(paths::resourcesFolder()).toLocal8Bit()};
    // A sticky notice stays until the user dismisses it.
    if (sticky) words << QByteArrayLiteral("--urgency=critical");
    words << title.toUtf8() << description.toUtf8();

    std::lock_guard lock(gNoticeMutex);
    // Notices appear in the order they were posted: the one before is waited for, which has
    // long ended unless the run is very short.
    gStarter.settle();
    finish(gLastNotice);
    auto start = [words = std::move(words)]() mutable {
        const pid_t pid = spawnQuietly(std::move(words));
        if (pid < 0) return;
        gLastNotice.pid = pid;
        gLastNotice.exited = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        gLastNotice.deadline = Clock::now() + kNoticeTimeout;
    };
    try {
        gStarter.thread = std::thread(start);
    } catch (const std::system_error&) {
        start();
    }
}

void waitForNoticesStarted() {
    std::lock_guard lock(gNoticeMutex);
    gStarter.settle();
}

void waitForLastNotice() {
    std::lock_guard lock(gNoticeMutex);
    gStarter.settle();
    finish(gLastNotice);
}

} // namespace vorn::engine
