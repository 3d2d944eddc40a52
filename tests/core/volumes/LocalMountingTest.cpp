/*
 * Mounts, unmounts and ejects block devices, and checks what is refused. The tests that really
 * mount something do so as root on loop devices made from ext4 images, while the session test
 * replaces the gio tool with a recording script. Mounting takes a device name without /dev/ and
 * answers the mount path, which is then what unmounting and ejecting are given.
 */
#include "core/volumes/LocalMounting.h"
#include "core/volumes/BlockDevices.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include "core/util/Paths.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::volumes;

TEST(LocalMounting, RefusesWhatIsNoVolume) {
    test::TempDir dir;
    const QString folder = dir.makeFolder(QStringLiteral("folder"));
    const Status status = unmountVolume(folder, MountAuthority::Root);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kNotAMountPoint);
    // A refused unmount must not remove the folder as if it were a leftover mount folder.
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Joined to /dev/ this name would lead out of that folder, so it is treated as no device.
    auto mounted = mountDevice(QStringLiteral("../sda"), MountAuthority::Root);
    ASSERT_FALSE(mounted.ok());
    EXPECT_EQ(mounted.error().code(), kNoSuchDevice);
    EXPECT_FALSE(mountDevice(QStringLiteral("no-such-device-here")).ok());
    // Unmounting a device that does not exist succeeds, as there is nothing left to do, while
    // mounting it is an error.
    EXPECT_TRUE(unmountDevice(QStringLiteral("no-such-device-here")).ok());
}

TEST(LocalMounting, MountsOnAFolderNamedAfterTheLabel) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard first(test::makeExt4Image(
        dir, QStringLiteral("a.img"), test::freshFileSystemUuid(), QStringLiteral("Backup")));
    // Both images carry the same label on purpose: the first mounted gets "Backup", the second has
    // to move on to "Backup 1".
    test::ImageGuard second(test::makeExt4Image(
        dir, QStringLiteral("b.img"), test::freshFileSystemUuid(), QStringLiteral("Backup")));
    auto a = mountDevice(first.attach(), MountAuthority::Root);
    auto b = mountDevice(second.attach(), MountAuthority::Root);
    ASSERT_TRUE(a.ok() && b.ok());
    // Mount paths come back with links resolved, so the expected folder is resolved as well.
    const QString folder = QFileInfo(paths::volumeMountFolder()).canonicalFilePath();
    EXPECT_EQ(*a, folder + QStringLiteral("/Backup"));
    EXPECT_EQ(*b, folder + QStringLiteral("/Backup 1"));
    // Asking again for a mounted device answers where it is.
    EXPECT_EQ(*mountDevice(first.loopDevices().value(0), MountAuthority::Root), *a);
}

TEST(LocalMounting, BusyVolumeIsNotUnmountedAndTheErrorNamesTheProcess) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard guard(
        test::makeExt4Image(dir, QStringLiteral("busy.img"), test::freshFileSystemUuid()));
    auto mounted = mountDevice(guard.attach(), MountAuthority::Root);
    ASSERT_TRUE(mounted.ok());

    QProcess user;
    // The working directory of sleep is what keeps the volume in use.
    user.setWorkingDirectory(*mounted);
    user.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(user.waitForStarted());
    // Stored first, so that sleep is ended before an assertion can leave the test.
    const Status status = unmountVolume(*mounted, MountAuthority::Root);
    user.kill();
    user.waitForFinished();

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kVolumeToolFailed);
    EXPECT_EQ(status.error().userInfo().value(QStringLiteral("Process Name")).toString(),
              QStringLiteral("sleep"));
    EXPECT_TRUE(isMountPoint(*mounted));
    // The same call works once sleep is gone, which shows that the process alone was in the way.
    EXPECT_TRUE(unmountVolume(*mounted, MountAuthority::Root).ok());
}

TEST(LocalMounting, EjectUnmountsAndDetachesALoopDevice) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard guard(
        test::makeExt4Image(dir, QStringLiteral("eject.img"), test::freshFileSystemUuid()));
    // Attaching and mounting are separate steps here, and the single eject below has to undo both.
    const QString device = guard.attach();
    auto mounted = mountDevice(device, MountAuthority::Root);
    ASSERT_TRUE(mounted.ok());
    ASSERT_TRUE(ejectVolume(*mounted, MountAuthority::Root).ok());
    EXPECT_FALSE(isMountPoint(*mounted));
    EXPECT_TRUE(guard.loopDevices().isEmpty());
}

TEST(LocalMounting, SessionMountsGoThroughTheSessionService) {
    test::TempDir dir;
    test::ToolStandIns tools;
    // The script fails with 2 and mounts nothing, so the test needs no root and can look at the
    // recorded call alone.
    tools.record(dir, QStringLiteral("gio"), "exit 2\n");
    // A user has no rights on the device; the session's volume service mounts it for them.
    QString device;
    // Keeps the last device that is not mounted. A mounted one would not do, since mountDevice()
    // answers its present path.
    for (const QString& candidate : blockDeviceIdentifiers())
        if (mountPathForDeviceIdentifier(candidate).isEmpty()) device = candidate;
    if (device.isEmpty()) GTEST_SKIP() << "every block device is mounted";
    auto mounted = mountDevice(device, MountAuthority::Session);
    ASSERT_FALSE(mounted.ok());
    EXPECT_EQ(mounted.error().code(), kVolumeToolFailed);
    const QList<QStringList> calls = tools.recordedCalls(dir, QStringLiteral("gio"));
    // Exactly one call: a failure of gio is reported and neither retried nor followed by another
    // way of mounting.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{QStringLiteral("mount"), QStringLiteral("-d"),
                                     QStringLiteral("/dev/") + device}));
}
