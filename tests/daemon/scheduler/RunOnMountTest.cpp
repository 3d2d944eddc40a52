/*
 * Mounts real ext4 images on loop devices and checks which scripts a pass then starts. The mount
 * watcher tells the runner of volumes that come and go, and the runner holds an appeared volume
 * until a pass takes it or it disappears. Mounts are noticed with a delay, so the tests wait until
 * the runner has the news before they ask for a pass.
 */
#include "SchedulerFixture.h"

#include "daemon/scheduler/MountWatcher.h"

#include "support/Skip.h"

using namespace vorn;

namespace {

// A volume on a loop device, not mounted yet.
struct LoopVolume {
    // The members are built in the order they are declared: the image needs the UUID, the device
    // name needs the attached image, and the guard needs the mount point. They are destroyed in
    // reverse, so the mount guard goes before the image.
    LoopVolume(const test::TempDir& images, const test::TempDir& dir, const QString& name)
        : uuid(test::freshFileSystemUuid()),
          image(test::makeExt4Image(images, name + QStringLiteral(".img"), uuid)),
          device(QStringLiteral("/dev/") + image.attach()), mountPoint(dir.makeFolder(name)),
          mountGuard(mountPoint) {}
    void mount() const { test::runSetupTool(QStringLiteral("mount"), {device, mountPoint}); }
    void unmount() const { test::runSetupTool(QStringLiteral("umount"), {mountPoint}); }

    QString uuid;
    test::ImageGuard image;
    QString device;
    QString mountPoint;
    test::MountPointGuard mountGuard;
};

// Real volumes watched through the kernel's mount table, and a store with a script that runs
// when the first volume is mounted and one that needs both.
class RunOnMountTest : public test::SchedulerFixture {
protected:
    void SetUp() override {
        SchedulerFixture::SetUp();
        // Loop devices and mounts need root. The skip in the test body comes only after SetUp, so
        // without root the pointers stay null here and the resets in TearDown do nothing.
        if (::geteuid() != 0) return;
        card = std::make_unique<LoopVolume>(images, dir, QStringLiteral("card"));
        disk = std::make_unique<LoopVolume>(images, dir, QStringLiteral("disk"));

        store = makeStore(QStringLiteral("alice"));
        cardScript = addRunOnMountScript(store, QStringLiteral("Card"), {card->uuid.toUpper()});
        pairScript = addRunOnMountScript(store, QStringLiteral("Pair"),
                                         {card->uuid.toUpper(), disk->uuid.toUpper()});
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
        // The watcher's callbacks use the runner, so it goes before anything they touch.
        watcher.reset();
        disk.reset();
        card.reset();
        SchedulerFixture::TearDown();
    }
    bool seenAsMounted(const LoopVolume& volume) const {
        return runner->recentlyMountedVolumes().contains(volume.uuid.toUpper());
    }
    QStringList runOf(const QString& script) const {
        return {QStringLiteral("start %1 %2").arg(store, script), QStringLiteral("end ") + script};
    }

    test::TempDir images;
    std::unique_ptr<LoopVolume> card;
    std::unique_ptr<LoopVolume> disk;
    QString store;
    QString cardScript;
    QString pairScript;
    std::unique_ptr<daemon::ScheduleRunner> runner;
    std::unique_ptr<daemon::MountWatcher> watcher;
};

} // namespace

TEST_F(RunOnMountTest, AVolumeThatComesAndGoesBetweenPassesStartsNothing) {
    VORN_SKIP_UNLESS_ROOT();
    card->mount();
    // Without this wait the unmount could overtake the watcher, and the test would pass though no
    // volume had ever appeared.
    ASSERT_TRUE(test::waitUntil([&] { return seenAsMounted(*card); }));
    card->unmount();
    ASSERT_TRUE(test::waitUntil([&] { return !seenAsMounted(*card); }));

    runner->runScriptsAsNeeded();
    EXPECT_TRUE(events().isEmpty()) << events().join(u'\n').toStdString();
}

TEST_F(RunOnMountTest, AVolumeMountedAndKeptStartsItsScriptsOnceAllTheirVolumesAreThere) {
    VORN_SKIP_UNLESS_ROOT();
    card->mount();
    ASSERT_TRUE(test::waitUntil([&] { return seenAsMounted(*card); }));
    // The appearance calls for a pass at once.
    EXPECT_FALSE(runner->nextActivityDate().has_value());

    runner->runScriptsAsNeeded();
    runner->runScriptsAsNeeded();
    // The first pass used up the card's appearance, so the second adds nothing. The exact list
    // also shows that no store reload is logged here.
    EXPECT_EQ(events(), runOf(cardScript));

    // The second volume completes the pair; the card, mounted before, starts nothing again.
    disk->mount();
    ASSERT_TRUE(test::waitUntil([&] { return seenAsMounted(*disk); }));
    runner->runScriptsAsNeeded();
    EXPECT_EQ(events(), runOf(cardScript) + runOf(pairScript));
}
