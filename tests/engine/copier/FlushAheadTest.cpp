#include "engine/copier/FlushAhead.h"

#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorn;
using copier::FlushAhead;

namespace {

// The flushes made, by the device of the descriptor flushed (0: a descriptor that was closed).
struct Flushes {
    std::mutex mutex;
    std::map<dev_t, int> byDevice;
};
Flushes& flushes() {
    static Flushes recorded;
    return recorded;
}
int countFlush(int fd) {
    struct stat st {};
    const dev_t device = ::fstat(fd, &st) == 0 ? st.st_dev : 0;
    const std::lock_guard lock(flushes().mutex);
    ++flushes().byDevice[device];
    return 0;
}
std::map<dev_t, int> flushedSoFar() {
    const std::lock_guard lock(flushes().mutex);
    return flushes().byDevice;
}
void forgetFlushes() {
    const std::lock_guard lock(flushes().mutex);
    flushes().byDevice.clear();
}

// Waits, with a margin no machine needs, until `enough` holds of the flushes made.
template <typename Enough> std::map<dev_t, int> flushedOnceThat(Enough enough) {
    for (int i = 0; i < 2000 && !enough(flushedSoFar()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flushedSoFar();
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

// Copies noted on several threads into folders of two file systems get both file systems
// flushed, each through a descriptor of its own: the callers have closed theirs by then.
TEST(FlushAhead, CopiesNotedOnSeveralThreadsFlushEveryFileSystemTheyWentTo) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString local = dir.makeFolder(QStringLiteral("local"));
    const QString other = dir.makeFolder(QStringLiteral("other"));
    const test::Tmpfs tmpfs(other);
    ASSERT_TRUE(tmpfs.mounted());
    const dev_t localDevice = deviceOf(local);
    const dev_t otherDevice = deviceOf(other);
    ASSERT_NE(localDevice, otherDevice);
    forgetFlushes();
    {
        FlushAhead ahead(&countFlush, std::chrono::milliseconds(1));
        std::vector<std::thread> copiers;
        for (int t = 0; t < 4; ++t)
            copiers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    const QString& folder = (t + i) % 2 ? local : other;
                    const int fd =
                        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
                    ASSERT_GE(fd, 0);
                    ahead.noteCopy(fd, (t + i) % 2 ? localDevice : otherDevice);
                    ::close(fd);
                }
            });
        for (std::thread& copier : copiers)
            copier.join();
        const std::map<dev_t, int> flushed = flushedOnceThat([&](const auto& byDevice) {
            return byDevice.count(localDevice) && byDevice.count(otherDevice);
        });
        EXPECT_TRUE(flushed.count(localDevice));
        EXPECT_TRUE(flushed.count(otherDevice));
        EXPECT_FALSE(flushed.count(0)) << "a flush went through a closed descriptor";
    }
}

// A copy noted after a round gets a round of its own; no copy, no flush.
TEST(FlushAhead, EachCopyNotedIsFlushedByALaterRoundAndNoCopyNeedsNone) {
    test::TempDir dir;
    const dev_t device = deviceOf(dir.path());
    forgetFlushes();
    { FlushAhead unused(&countFlush, std::chrono::milliseconds(1)); }
    EXPECT_TRUE(flushedSoFar().empty());

    FlushAhead ahead(&countFlush, std::chrono::milliseconds(1));
    const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int copy = 1; copy <= 3; ++copy) {
        const int before = flushedSoFar()[device];
        ahead.noteCopy(fd, device);
        EXPECT_GT(flushedOnceThat([&](auto byDevice) { return byDevice[device] > before; })[device],
                  before)
            << "copy " << copy;
    }
    ::close(fd);
}
