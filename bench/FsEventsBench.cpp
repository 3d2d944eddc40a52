// Events handled per second by the daemon's monitor for a burst of file creations in a
// monitored root on a loop-mounted ext4 file system (needs root; skipped otherwise).

#include "daemon/fsevents/FsEventReader.h"
#include "daemon/monitor/FSMonitor.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;

namespace {

// Stays below the 250,000 inodes the file system is made with, and fits the six digits of the file
// names.
constexpr int kCreations = 100'000;

// Passes every event on to the monitor and counts what arrives.
class CountingSink : public FsEventSink {
public:
    explicit CountingSink(FSMonitor& monitor) : monitor_(monitor) {}
    // Forwards first and counts afterwards: once created reaches kCreations, the monitor has
    // finished handling all those events, not merely received them.
    void handleEvent(const FsEvent& event) override {
        monitor_.handleEvent(event);
        if (event.type == FsEventType::Created) ++created;
        if (event.type == FsEventType::Dropped) ++resets;
    }
    // Counted like a dropped event, because either one ends the wait in BM_CreationBurst and marks
    // the run as failed.
    void safetyReset(const QString& reason) override {
        ++resets;
        monitor_.safetyReset(reason);
    }
    void fileSystemGone(dev_t device) override { monitor_.fileSystemGone(device); }
    void changeNotPlaced(dev_t device) override {
        ++resets;
        monitor_.changeNotPlaced(device);
    }
    // Atomic because the benchmark's thread polls both counters while events are being handled on
    // another.
    std::atomic<int> created{0};
    std::atomic<int> resets{0};

private:
    FSMonitor& monitor_;
};

bool run(const QString& command) {
    return std::system(command.toLocal8Bit().constData()) == 0;
}

void BM_CreationBurst(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root (loop mount, fanotify)");
        return;
    }
    test::TempDir dir;
    const QString image = dir.filePath(QStringLiteral("fs.img"));
    const QString mountPoint = dir.makeFolder(QStringLiteral("mnt"));
    // The steps are chained, so the first failure fails the whole command. The monitored root is a
    // subfolder of the mount.
    if (!run(QStringLiteral("truncate -s 1G '%1' && mkfs.ext4 -q -F -N 250000 '%1' && "
                            "mount -o loop '%1' '%2' && mkdir '%2/root'")
                 .arg(image, mountPoint))) {
        state.SkipWithError("couldn't mount a loop file system");
        return;
    }
    // Lies beside the mount point, outside the file system being measured.
    const QString storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    const QByteArray root = (mountPoint + QStringLiteral("/root")).toLocal8Bit();
    {
        // This block ends before the unmount, so the reader and monitor are gone by then. The
        // reader refers to the sink and the sink to the monitor, so they are declared in that
        // order and destroyed in reverse.
        RecordingStoreRegistry registry;
        RecordingApplicationLocation application;
        FSMonitor monitor(registry, application, nullptr);
        CountingSink sink(monitor);
        FsEventReader reader(sink);
        if (!reader.start()) {
            state.SkipWithError("the kernel refuses fanotify here");
        } else {
            monitor.setFileSystemMarks(&reader);
            const Result<QString> handed = monitor.startNewRunWithRoot(
                {0, ::getpid()}, QStringLiteral("9A4C2E71-3B8D-4F06-B5E1-D2C7A0F93864"), ::getpid(),
                storePath, QString::fromLocal8Bit(root));
            // No return here, as the unmount below must still run; after the error the loop makes
            // no iterations.
            if (!handed.ok()) state.SkipWithError("the root got no store");
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                const pid_t child = ::fork();
                // The child leaves through _exit, so it runs none of the parent's destructors.
                if (child == 0) {
                    char path[4096];
                    for (int i = 0; i < kCreations; ++i) {
                        std::snprintf(path, sizeof path, "%s/file-%06d", root.constData(), i);
                        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
                        if (fd >= 0) ::close(fd);
                    }
                    ::_exit(0);
                }
                ::waitpid(child, nullptr, 0);
                const double making =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Stops at the first reset too, since the creations lost with it may never be
                // counted.
                while (sink.created < kCreations && sink.resets == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                state.SetIterationTime(seconds);
                // The rate covers creating and catching up together: 100,000 events in 2 s give
                // 50,000 per second, even if creating took 1.5 s of it.
                state.counters["events_per_second"] = sink.created / seconds;
                state.counters["resets"] = sink.resets.load();
                // How long the creating process itself took: the rest is the monitor catching up.
                state.counters["creation_seconds"] = making;
                if (sink.resets != 0) state.SkipWithError("events were dropped");
            }
            // The reader is destroyed before the monitor, which must not keep a pointer to it.
            monitor.setFileSystemMarks(nullptr);
        }
    }
    // The -d option also frees the loop device.
    run(QStringLiteral("umount -d '%1'").arg(mountPoint));
}
// One iteration only: created is not reset, and a second pass would find the file names taken.
BENCHMARK(BM_CreationBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
