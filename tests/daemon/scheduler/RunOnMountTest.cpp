#include "SchedulerFixture.h"

#include "daemon/scheduler/MountWatcher.h"

#include "support/Skip.h"

using namespace vorn;

namespace {

// A real volume on a loop device, watched through the kernel's mount table, and a store with
// a script that runs when that volume is mounted.
class RunOnMountTest : public test::SchedulerFixture {
protected:
    void SetUp() override {
        SchedulerFixture::SetUp();
        if (::geteuid() != 0) return;
        volumeUUID = test::freshFileSystemUuid();
        image = std::make_unique<test::ImageGuard>(
            test::makeExt4Image(images, QStringLiteral("disk.img"), volumeUUID));
        device = QStringLiteral("/dev/") + image->attach();
        mountPoint = dir.makeFolder(QStringLiteral("mnt"));
        mountGuard = std::make_unique<test::MountPointGuard>(mountPoint);

        store = makeStore(QStringLiteral("alice"));
        script = addRunOnMountScript(store, QStringLiteral("Card"), volumeUUID.toUpper());
        registry->registerStore(store);
        runner = makeRunner();
        runner->setApplicationLocation(dir.path(), 0);
        watcher = std::make_unique<daemon::MountWatcher>(
            [this](const QString& uuid) { runner->volumeAppeared(uuid); },
            [this](const QString& uuid) { runner->volumeDisappeared(uuid); });
        ASSERT_TRUE(watcher->start().ok());
        // What was mounted before counts as appeared; a pass takes it.
        runner->runScriptsAsNeeded();
    }
    void TearDown() override {
        watcher.reset();
        mountGuard.reset();
        image.reset();
        SchedulerFixture::TearDown();
    }
    bool seenAsMounted() const {
        return runner->recentlyMountedVolumes().contains(volumeUUID.toUpper());
    }
    void mount() { test::runSetupTool(QStringLiteral("mount"), {device, mountPoint}); }
    void unmount() { test::runSetupTool(QStringLiteral("umount"), {mountPoint}); }

    test::TempDir images;
    QString volumeUUID;
    QString device;
    QString mountPoint;
    QString store;
    QString script;
    std::unique_ptr<test::ImageGuard> image;
    std::unique_ptr<test::MountPointGuard> mountGuard;
    std::unique_ptr<daemon::ScheduleRunner> runner;
    std::unique_ptr<daemon::MountWatcher> watcher;
};

} // namespace

TEST_F(RunOnMountTest, AVolumeThatComesAndGoesBetweenPassesStartsNothing) {
    VORN_SKIP_UNLESS_ROOT();
    mount();
    ASSERT_TRUE(test::waitUntil([&] { return seenAsMounted(); }));
    unmount();
    ASSERT_TRUE(test::waitUntil([&] { return !seenAsMounted(); }));

    runner->runScriptsAsNeeded();
    EXPECT_TRUE(events().isEmpty()) << events().join(u'\n').toStdString();
}

TEST_F(RunOnMountTest, AVolumeMountedAndKeptStartsItsScriptOnce) {
    VORN_SKIP_UNLESS_ROOT();
    mount();
    ASSERT_TRUE(test::waitUntil([&] { return seenAsMounted(); }));
    // The appearance calls for a pass at once.
    EXPECT_FALSE(runner->nextActivityDate().has_value());

    runner->runScriptsAsNeeded();
    runner->runScriptsAsNeeded();
    EXPECT_EQ(events(), (QStringList{QStringLiteral("start %1 %2").arg(store, script),
                                     QStringLiteral("end ") + script}));
}
