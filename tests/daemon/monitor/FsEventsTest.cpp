#include "daemon/fsevents/FsEventReader.h"
#include "daemon/monitor/FSMonitor.h"

#include "MonitorTestSupport.h"
#include "core/util/UniqueFd.h"
#include "core/util/UniqueID.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <string>
#include <sys/fanotify.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vorn;
using namespace vorn::daemon;
using test::MonitorTree;

namespace {

const QString kRootUUID = QStringLiteral("6E2A9C41-D7B3-4F05-8A1E-C3F0B92D5E76");

// Waits, up to a generous limit, for the condition the events are to bring about.
template <typename Condition> bool eventually(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000) return false;
        QThread::msleep(20);
    }
    return true;
}

// The descriptors of this process that are fanotify groups.
std::vector<int> fanotifyGroups() {
    std::vector<int> groups;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return groups;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[64];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        if (std::strcmp(target, "anon_inode:[fanotify]") == 0)
            groups.push_back(std::atoi(entry->d_name));
    }
    ::closedir(folder);
    return groups;
}

// A registry that can hold up a store reload, which the monitor asks for on the thread that
// handles the events: that thread waits meanwhile, and so do the events read after.
class HoldingStoreRegistry : public RecordingStoreRegistry {
public:
    ~HoldingStoreRegistry() override { release(); }

    // The next reload waits until release().
    void holdNextReload() {
        std::lock_guard guard(lock_);
        holdNext_ = true;
    }
    // Whether a reload is held, once one is (false when none comes).
    bool awaitHeld() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return held_; });
    }
    void release() {
        std::lock_guard guard(lock_);
        holdNext_ = held_ = false;
        changed_.notify_all();
    }

    void refreshStoreAtPath(const QString& path) override {
        {
            std::unique_lock guard(lock_);
            if (std::exchange(holdNext_, false)) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(guard, [&] { return !held_; });
            }
        }
        RecordingStoreRegistry::refreshStoreAtPath(path);
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool held_ = false;
};

// A monitor whose file systems a real fanotify group watches.
struct WatchingMonitor {
    // False where the kernel refuses fanotify.
    bool start() {
        if (!reader.start()) return false;
        monitor.setFileSystemMarks(&reader);
        return true;
    }
    ~WatchingMonitor() { monitor.setFileSystemMarks(nullptr); }

    RecordingStoreRegistry registry;
    RecordingApplicationLocation application;
    FSMonitor monitor{registry, application, nullptr};
    FsEventReader reader{monitor};
};

// A real fanotify group watching an ext4 file system mounted from a loop device, feeding a
// monitor whose one root lies on it.
struct FsEventsOnAMountedFileSystem : ::testing::Test {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        const QString image =
            test::makeExt4Image(dir, QStringLiteral("watched.img"), test::freshFileSystemUuid());
        imageGuard = std::make_unique<test::ImageGuard>(image);
        mountPoint = dir.makeFolder(QStringLiteral("mnt"));
        mountGuard = std::make_unique<test::MountPointGuard>(mountPoint);
        test::runSetupTool(QStringLiteral("mount"),
                           {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
        rootPath = mountPoint + QStringLiteral("/root");
        test::runInChild(QStringLiteral("mkdir '%1' && cd '%1' && echo old > modified && "
                                        "touch renamed deleted && mkdir folder && "
                                        "mkdir -p deep/a/b && touch deep/a/b/1 deep/a/b/2 deep/a/3")
                             .arg(rootPath));
        storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    }

    // Starts reading; false (the test skips) where the kernel refuses fanotify.
    bool startReading(FsEventReader::Options options = {}) {
        reader = std::make_unique<FsEventReader>(monitor, options);
        if (!reader->start()) return false;
        monitor.setFileSystemMarks(reader.get());
        return true;
    }

    void TearDown() override {
        monitor.setFileSystemMarks(nullptr);
        registry.release();
        reader.reset();
    }

    QString startRun() {
        Result<QString> handed = monitor.startNewRunWithRoot({0, ::getpid()}, kRootUUID, ::getpid(),
                                                             storePath, rootPath);
        EXPECT_TRUE(handed.ok());
        EXPECT_TRUE(monitor.isTrusted(kRootUUID));
        return handed.ok() ? *handed : QString();
    }

    MonitorTree current() {
        monitor.saveStores();
        return test::savedMonitorTree(monitor.currentStoreUUID(kRootUUID), 0);
    }

    test::TempDir dir;
    std::unique_ptr<test::ImageGuard> imageGuard;
    std::unique_ptr<test::MountPointGuard> mountGuard;
    QString mountPoint;
    QString rootPath;
    QString storePath;
    HoldingStoreRegistry registry;
    RecordingApplicationLocation application;
    FSMonitor monitor{registry, application, nullptr};
    std::unique_ptr<FsEventReader> reader;
};

} // namespace

TEST_F(FsEventsOnAMountedFileSystem, ChangesUnderARootAreRecordedButNotTheEnginesOwn) {
    if (!startReading()) GTEST_SKIP() << "the kernel refuses fanotify here";
    startRun();
    // This test's process is the engine of the run: its own changes are not recorded.
    ASSERT_FALSE(dir.writeFile(QStringLiteral("mnt/root/engine-made"), "x").isEmpty());
    test::runInChild(QStringLiteral("cd '%1' && touch created && mkdir made-folder && "
                                    "echo new >> modified && mv renamed renamed-to && "
                                    "rm deleted && touch folder/inner && touch ../outside && "
                                    "touch \"$(printf 'caf\\351')\" && rm -r deep")
                         .arg(rootPath));
    const MonitorTree expected{{"", 0},
                               {"created", 1},
                               {"made-folder", 1},
                               {"modified", 3},
                               {"renamed", 2},
                               {"renamed-to", 3},
                               {"deleted", 2},
                               {"folder", 0},
                               {"folder/inner", 1},
                               // A name that isn't UTF-8 keeps its byte.
                               {QStringLiteral("caf") + QChar(0xF7E9), 1},
                               {"deep", 2}};
    // What was inside a deleted folder may be found no more by the time its events are read:
    // those are skipped, without a reset. Whatever was found of it is left out here.
    const auto recorded = [&] {
        MonitorTree tree = current();
        tree.removeIf([](const auto& node) { return node.key().startsWith("deep/"); });
        return tree;
    };
    eventually([&] { return recorded() == expected; });
    EXPECT_EQ(recorded(), expected);

    // An unmounted file system takes its roots' monitoring with it.
    test::runSetupTool(QStringLiteral("umount"), {mountPoint});
    EXPECT_TRUE(eventually([&] { return monitor.currentStoreUUID(kRootUUID).isEmpty(); }));
}

TEST_F(FsEventsOnAMountedFileSystem, AFullQueueResetsEveryRoot) {
    // The bound lets no buffer through: the first read is dropped.
    if (!startReading({.maxQueuedBytes = 1})) GTEST_SKIP() << "the kernel refuses fanotify here";
    startRun();
    ASSERT_FALSE(monitor.currentStoreUUID(kRootUUID).isEmpty());
    test::runInChild(QStringLiteral("touch '%1/created'").arg(rootPath));
    EXPECT_TRUE(eventually([&] { return monitor.currentStoreUUID(kRootUUID).isEmpty(); }));
}

TEST_F(FsEventsOnAMountedFileSystem, AFailedReadOpensAFreshGroupThatWatchesTheSameFileSystems) {
    if (!startReading()) GTEST_SKIP() << "the kernel refuses fanotify here";
    startRun();
    const std::vector<int> groups = fanotifyGroups();
    ASSERT_EQ(groups.size(), 1u);
    // The group's descriptor is made to name a folder: the reader's next read fails (EISDIR).
    // Its wait still holds the old group, which the next change wakes.
    const UniqueFd folder(
        ::open(dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::dup3(folder.get(), groups.front(), O_CLOEXEC), groups.front());
    test::runInChild(QStringLiteral("touch '%1/wakes-the-reader'").arg(rootPath));

    // What the failed read held is lost: every root starts over.
    EXPECT_TRUE(eventually([&] { return monitor.currentStoreUUID(kRootUUID).isEmpty(); }));
    EXPECT_TRUE(eventually([&] { return fanotifyGroups().size() == 1; }));
    // The fresh group watches the file system again without a new mark from a run start.
    startRun();
    test::runInChild(QStringLiteral("touch '%1/after-the-failure'").arg(rootPath));
    eventually([&] { return current().value(QStringLiteral("after-the-failure")) == 1; });
    EXPECT_EQ(current().value(QStringLiteral("after-the-failure")), 1);
}

TEST_F(FsEventsOnAMountedFileSystem, AChangeThatCantBePlacedStartsOverOnlyTheRootsItCouldLieOn) {
    // A second volume holds a root of its own, and a root with a view of the first one inside.
    const test::MountedExt4 otherVolume(dir, QStringLiteral("other"));
    const QString other = otherVolume.mountPoint();
    test::runInChild(QStringLiteral("mkdir -p '%1/alone' '%1/holder/view' '%2/shared'")
                         .arg(other, mountPoint));
    test::MountPointGuard viewGuard(other + QStringLiteral("/holder/view"));
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("--bind"),
                                                 mountPoint + QStringLiteral("/shared"),
                                                 other + QStringLiteral("/holder/view")});
    if (!startReading()) GTEST_SKIP() << "the kernel refuses fanotify here";
    const QString alone = newUniqueID();
    const QString holder = newUniqueID();
    startRun();
    for (const auto& [uuid, path] : {std::pair{alone, QStringLiteral("/alone")},
                                     std::pair{holder, QStringLiteral("/holder")}})
        ASSERT_TRUE(monitor
                        .startNewRunWithRoot({0, ::getpid()}, uuid, ::getpid(), storePath,
                                             other + path)
                        .ok());
    const auto tree = [&](const QString& uuid) {
        monitor.saveStores();
        return test::savedMonitorTree(monitor.currentStoreUUID(uuid), 0);
    };

    // The events wait behind the reload of a store changed in the first root. Meanwhile a
    // folder of the first volume changes and the volume's mount is hidden by another: that
    // change can't be placed. A change on the other volume is made too.
    registry.holdNextReload();
    test::runInChild(QStringLiteral("touch '%1/held.vorndata'").arg(rootPath));
    ASSERT_TRUE(registry.awaitHeld());
    test::runInChild(QStringLiteral("touch '%1/folder/unplaced' '%2/alone/placed'")
                         .arg(rootPath, other));
    test::Tmpfs over(mountPoint);
    ASSERT_TRUE(over.mounted());
    registry.release();
    ASSERT_TRUE(reader->awaitQueuedEvents());

    // The root on the first volume starts over; the root holding a view of it lists that view
    // in full; the other root goes on as before.
    EXPECT_TRUE(monitor.currentStoreUUID(kRootUUID).isEmpty());
    EXPECT_EQ(tree(holder), MonitorTree({{"", 0}, {"view", 3}}));
    EXPECT_EQ(tree(alone), MonitorTree({{"", 0}, {"placed", 1}}));
}

TEST(FsEventReader, AMalformedBufferResetsEveryRootAndNothingElse) {
    test::TempDir dir;
    const QString storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    const QString rootPath = dir.makeFolder(QStringLiteral("root"));
    RecordingStoreRegistry registry;
    RecordingApplicationLocation application;
    test::TrustingMarks marks;
    FSMonitor monitor(registry, application, &marks);
    FsEventReader reader(monitor); // not started: its parser is driven by hand
    ASSERT_TRUE(
        monitor.startNewRunWithRoot({0, ::getpid()}, kRootUUID, ::getpid(), storePath, rootPath)
            .ok());

    // A whole record without paths of a file system nobody marked: nothing happens.
    fanotify_event_metadata meta{};
    meta.event_len = meta.metadata_len = sizeof meta;
    meta.vers = FANOTIFY_METADATA_VERSION;
    meta.mask = FAN_CREATE;
    const QByteArray record(reinterpret_cast<const char*>(&meta), sizeof meta);
    reader.processRawEventData(record);
    EXPECT_FALSE(monitor.currentStoreUUID(kRootUUID).isEmpty());

    // The same record cut short: the buffer can't be trusted, every root starts over.
    reader.processRawEventData(QByteArrayView(record).first(sizeof meta - 5));
    EXPECT_TRUE(monitor.currentStoreUUID(kRootUUID).isEmpty());
}

TEST(FsEventsOnBtrfs, ARootInASubvolumeWhoseMarkIsRefusedIsNeverTrusted) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString image = dir.filePath(QStringLiteral("btrfs.img"));
    test::runSetupTool(QStringLiteral("truncate"),
                       {QStringLiteral("-s"), QStringLiteral("256M"), image});
    test::runSetupTool(QStringLiteral("mkfs.btrfs"),
                       {QStringLiteral("-q"), QStringLiteral("-f"), image});
    test::ImageGuard imageGuard(image);
    const QString mountPoint = dir.makeFolder(QStringLiteral("mnt"));
    test::MountPointGuard mountGuard(mountPoint);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    test::runSetupTool(QStringLiteral("btrfs"), {QStringLiteral("-q"), QStringLiteral("subvolume"),
                                                 QStringLiteral("create"), mountPoint + "/sub"});
    const QString storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");

    WatchingMonitor watching;
    if (!watching.start()) GTEST_SKIP() << "the kernel refuses fanotify here";
    FSMonitor& monitor = watching.monitor;
    const struct {
        QString root;
        bool trusted;
    } roots[] = {
        {mountPoint + QStringLiteral("/top"), true},
        // Its events can't be told from the parent volume's: the kernel refuses the mark.
        {mountPoint + QStringLiteral("/sub/root"), false},
    };
    QString topUUID;
    for (const auto& root : roots) {
        SCOPED_TRACE(root.root.toStdString());
        ASSERT_TRUE(QDir().mkpath(root.root));
        const QString rootUUID = newUniqueID();
        if (root.trusted) topUUID = rootUUID;
        ASSERT_TRUE(
            monitor.startNewRunWithRoot({0, ::getpid()}, rootUUID, ::getpid(), storePath, root.root)
                .ok());
        EXPECT_EQ(monitor.isTrusted(rootUUID), root.trusted);
        EXPECT_EQ(monitor.currentStoreUUID(rootUUID).isEmpty(), !root.trusted);
    }

    // btrfs names each subvolume a device of its own, not the one the mount table shows: a
    // change of mounts elsewhere must not read as this file system gone. Once another
    // volume's unmount has been seen, the mounts have been checked.
    const test::MountedExt4 other(dir, QStringLiteral("other"));
    const QString otherMount = other.mountPoint();
    const QString otherUUID = newUniqueID();
    ASSERT_TRUE(
        monitor.startNewRunWithRoot({0, ::getpid()}, otherUUID, ::getpid(), storePath, otherMount)
            .ok());
    ASSERT_FALSE(monitor.currentStoreUUID(otherUUID).isEmpty());
    test::runSetupTool(QStringLiteral("umount"), {otherMount});
    ASSERT_TRUE(eventually([&] { return monitor.currentStoreUUID(otherUUID).isEmpty(); }));
    EXPECT_FALSE(monitor.currentStoreUUID(topUUID).isEmpty());
}

TEST(FsEventsOnFuse, ARootOnAFuseFileSystemGetsNoMarkAndIsNeverTrusted) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString source = dir.makeFolder(QStringLiteral("source"));
    const QString mountPoint = dir.makeFolder(QStringLiteral("mnt"));
    test::MountPointGuard mountGuard(mountPoint);
    if (std::optional<QString> whyNot = test::mountFuseView(source, mountPoint))
        GTEST_SKIP() << whyNot->toStdString();
    const QString rootPath = mountPoint + QStringLiteral("/root");
    ASSERT_TRUE(QDir().mkpath(rootPath));
    struct statfs fs;
    ASSERT_EQ(::statfs(rootPath.toLocal8Bit().constData(), &fs), 0);
    ASSERT_EQ(fs.f_type, FUSE_SUPER_MAGIC);
    const QString storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");

    WatchingMonitor watching;
    if (!watching.start()) GTEST_SKIP() << "the kernel refuses fanotify here";
    FSMonitor& monitor = watching.monitor;

    const FileSystemMark mark = watching.reader.markFileSystemOf(rootPath.toLocal8Bit());
    EXPECT_FALSE(mark.trusted);
    EXPECT_TRUE(mark.reason.contains(QStringLiteral("FUSE"))) << mark.reason.toStdString();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Result<QString> handed = monitor.startNewRunWithRoot({0, ::getpid()}, kRootUUID, ::getpid(),
                                                             storePath, rootPath);
        ASSERT_TRUE(handed.ok());
        EXPECT_FALSE(monitor.isTrusted(kRootUUID));
        EXPECT_TRUE(monitor.currentStoreUUID(kRootUUID).isEmpty());
        bool valid = true;
        test::handedMonitorTree(*handed, 0, &valid);
        EXPECT_FALSE(valid);
        // Even a run that completes and marks its store valid leaves nothing to trust later.
        test::validateMonitorStore(*handed, 0);
        monitor.engineFinishedWithPid(::getpid());
        EXPECT_FALSE(test::monitorStoreExists(*handed, 0));
        EXPECT_TRUE(monitor.currentStoreUUID(kRootUUID).isEmpty());
    }
}
