#include "daemon/monitor/EngineDeathWatch.h"

#include "support/LogCapture.h"
#include "support/ProcessSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// A process that waits until it is killed, standing in for an engine.
class WaitingProcess {
public:
    WaitingProcess() : pid_(::fork()) {
        if (pid_ == 0)
            for (;;)
                ::pause();
    }
    ~WaitingProcess() {
        if (pid_ <= 0) return;
        test::signalProcess(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    UniqueFd pidfd() const { return UniqueFd(int(::syscall(SYS_pidfd_open, pid_, 0))); }

private:
    pid_t pid_;
};

// While it lives, the process may have no descriptor open beyond the first: every poll of
// more than one fails with EINVAL. Nothing in it may open a descriptor meanwhile.
class NoDescriptorsAllowed {
public:
    NoDescriptorsAllowed() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 1;
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoDescriptorsAllowed() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

std::chrono::nanoseconds processCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool waitUntil(const std::function<bool()>& done) {
    for (auto waited = 0ms; waited < 10s; waited += 10ms) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

} // namespace

// A wait that fails for good would otherwise be tried again at once, for ever, on a whole core.
TEST(EngineDeathWatch, AFailingWaitIsReportedAndTriedAgainAfterAPauseUntilItWorksAgain) {
    WaitingProcess engine;
    ASSERT_GT(engine.pid(), 0);
    UniqueFd first = engine.pidfd();
    UniqueFd second = engine.pidfd();
    ASSERT_TRUE(first.isValid() && second.isValid());

    test::LogCapture logged;
    std::mutex lock;
    std::condition_variable told;
    int ended = 0;
    daemon::EngineDeathWatch watch([&] {
        std::lock_guard guard(lock);
        ++ended;
        told.notify_all();
    });
    watch.watch(std::move(first));
    {
        NoDescriptorsAllowed limit;
        ASSERT_TRUE(limit.ok());
        // Wakes the watch into a wait on three descriptors.
        watch.watch(std::move(second));
        ASSERT_TRUE(waitUntil(
            [&] { return logged.text().contains(QStringLiteral("Can't wait for engines to end")); }))
            << logged.text().toStdString();
        // Only this thread's sleep and the watch's pause run now: next to no processor time.
        const auto before = processCpuTime();
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(processCpuTime() - before, 100ms) << "the failing wait is retried at once";
    }
    EXPECT_EQ(logged.text().count(QStringLiteral("Can't wait for engines to end")), 1);

    ASSERT_TRUE(test::signalProcess(engine.pid(), SIGKILL));
    std::unique_lock guard(lock);
    EXPECT_TRUE(told.wait_for(guard, 10s, [&] { return ended > 0; }));
    EXPECT_TRUE(logged.text().contains(QStringLiteral("Waiting for engines to end again")));
}
