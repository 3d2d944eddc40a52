/*
 * Attaches disk images as mounted volumes, detaches them and checks the traces of each step: loop
 * devices, mount points, the map from mount point to image file and the data on the volume. A
 * failed attach must leave no loop device behind, and a failed detach must leave the image
 * attached. Tests that attach an image need root and are skipped without it, as are two of them
 * when cryptsetup or sfdisk is not found.
 */
#include "core/volumes/DiskImages.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"
#include "core/volumes/VolumeUUID.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::volumes;

TEST(DiskImages, ImageIsAttachedMountedUsedAndDetached) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard guard(test::makeExt4Image(dir, QStringLiteral("Archive.img"), uuid));

    auto attached = attachDiskImage(guard.imagePath());
    ASSERT_TRUE(attached.ok()) << attached.error().toString().toStdString();
    const QString mountPoint = attached->mountPoint();
    // The file system fills the image without a partition table, so there is one entity and its
    // device is the loop device itself.
    ASSERT_EQ(attached->entities.size(), 1);
    EXPECT_EQ(attached->entities[0].deviceIdentifier, attached->loopDevice);
    EXPECT_EQ(guard.loopDevices(), QStringList{attached->loopDevice});
    EXPECT_EQ(QFileInfo(mountPoint).fileName(), QStringLiteral("Archive"));
    EXPECT_TRUE(isMountPoint(mountPoint));
    // The UUID is answered in upper case, whatever the case it was made with.
    EXPECT_EQ(volumeUUIDForMountPath(mountPoint), uuid.toUpper());
    // The map holds standardized image paths, so the guard's path is brought into the same form
    // before comparing.
    EXPECT_EQ(dmgFilePathsForMountPaths().value(mountPoint),
              standardizedImagePath(guard.imagePath()));

    QFile file(mountPoint + QStringLiteral("/inside.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("data"), 4);
    // An open file would keep the volume busy and make the detach fail.
    file.close();

    // Detaching goes by mount point and must undo the loop device, the mount and the map entry
    // together.
    const Status detached = detachDiskImage(mountPoint);
    ASSERT_TRUE(detached.ok()) << detached.error().toString().toStdString();
    EXPECT_TRUE(guard.loopDevices().isEmpty());
    EXPECT_FALSE(isMountPoint(mountPoint));
    EXPECT_FALSE(dmgFilePathsForMountPaths().contains(mountPoint));

    // Attached again, the image still holds what was written.
    auto again = attachDiskImage(guard.imagePath());
    ASSERT_TRUE(again.ok());
    // The path comes from the new result, as the second attach is not bound to the first mount
    // point. Declared after the guard, the file is closed before the guard is destroyed.
    QFile back(again->mountPoint() + QStringLiteral("/inside.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("data"));
}

TEST(DiskImages, ImageWithNoVolumeLeavesNothingAttached) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // 4 MiB of zero bytes can be attached to a loop device but hold no file system to mount.
    const QString blank =
        dir.writeFile(QStringLiteral("blank.img"), QByteArray(4 * 1024 * 1024, '\0'));
    test::ImageGuard guard(blank);
    auto attached = attachDiskImage(blank);
    ASSERT_FALSE(attached.ok());
    EXPECT_EQ(attached.error().code(), kNothingMounted);
    EXPECT_TRUE(guard.loopDevices().isEmpty());

    auto missing = attachDiskImage(dir.filePath(QStringLiteral("missing.img")));
    ASSERT_FALSE(missing.ok());
}

TEST(DiskImages, BusyImageIsNotDetachedAndTheFailureIsReported) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard guard(
        test::makeExt4Image(dir, QStringLiteral("busy.img"), test::freshFileSystemUuid()));
    auto attached = attachDiskImage(guard.imagePath());
    ASSERT_TRUE(attached.ok());

    QProcess user;
    // A process whose working directory is on the volume keeps it busy, even with no file open
    // there.
    user.setWorkingDirectory(attached->mountPoint());
    user.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(user.waitForStarted());
    // The outcome is stored and judged only after sleep has ended, because a failed ASSERT would
    // return at once. Waiting for the end matters too: the volume is free for the second detach
    // only when the process is gone.
    const Status detached = detachDiskImage(attached->mountPoint());
    user.kill();
    user.waitForFinished();

    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error().userInfo().value(QStringLiteral("Process Name")).toString(),
              QStringLiteral("sleep"));
    // The refused detach must leave the loop device in place, so that the same call can succeed
    // now.
    EXPECT_EQ(guard.loopDevices().size(), 1);
    EXPECT_TRUE(detachDiskImage(attached->mountPoint()).ok());
}

TEST(DiskImages, OnlyTheVolumeOfAnImageIsDetached) {
    test::TempDir dir;
    // Two refusals are told apart: a plain folder is no mount point at all, while "/" is one but
    // does not come from an image. Neither call gets as far as needing root.
    const Status folder = detachDiskImage(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().code(), kNotAMountPoint);
    const Status root = detachDiskImage(QStringLiteral("/"));
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().code(), kNotADiskImage);
}

TEST(DiskImages, PasswordOfAnEncryptedImageGoesToTheToolOnStandardInput) {
    VORN_SKIP_UNLESS_ROOT();
    // Given a list of folders, findExecutable searches those and not PATH, which often lacks the
    // sbin folders for ordinary users.
    if (QStandardPaths::findExecutable(QStringLiteral("cryptsetup"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        GTEST_SKIP() << "cryptsetup is not installed";
    test::TempDir dir;
    const QString image = test::makeLuksImage(dir, QStringLiteral("Secret.img"), "pass word");
    test::ImageGuard guard(image);

    // Without a password an encrypted image is not opened at all.
    test::ToolStandIns tools;
    tools.record(dir, QStringLiteral("cryptsetup"), "exit 2\n");
    auto refused = attachDiskImage(image);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(tools.recordedCalls(dir, QStringLiteral("cryptsetup")).isEmpty());
    EXPECT_TRUE(guard.loopDevices().isEmpty());

    // The stand-in refuses the key as a wrong one would be: nothing may stay attached.
    auto attached = attachDiskImage(image, QStringLiteral("pass word"));
    ASSERT_FALSE(attached.ok());
    EXPECT_EQ(attached.error().code(), kVolumeToolFailed);
    const QList<QStringList> calls = tools.recordedCalls(dir, QStringLiteral("cryptsetup"));
    ASSERT_EQ(calls.size(), 1);
    // The call is "open --type luks --key-file=-", then the loop device and the mapping name. The
    // last two can differ between runs, so only their beginnings are compared. With "-" as key
    // file the password is read from standard input and stays out of the process list.
    ASSERT_EQ(calls[0].size(), 6);
    EXPECT_EQ(calls[0].mid(0, 4),
              (QStringList{QStringLiteral("open"), QStringLiteral("--type"), QStringLiteral("luks"),
                           QStringLiteral("--key-file=-")}));
    EXPECT_TRUE(calls[0][4].startsWith(QStringLiteral("/dev/loop")));
    EXPECT_TRUE(calls[0][5].startsWith(QStringLiteral("vorn-")));
    // The bytes must match exactly: cryptsetup takes a newline in a key file as part of the key.
    EXPECT_EQ(tools.recordedInput(dir, QStringLiteral("cryptsetup")), QByteArray("pass word"));
    EXPECT_TRUE(guard.loopDevices().isEmpty());
}

TEST(DiskImages, PartitionedImageAnswersTheMountPointOfItsLastVolume) {
    VORN_SKIP_UNLESS_ROOT();
    if (QStandardPaths::findExecutable(QStringLiteral("sfdisk"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        GTEST_SKIP() << "sfdisk is not installed";
    test::TempDir dir;
    const QString image =
        dir.writeFile(QStringLiteral("Parts.img"), QByteArray(40 * 1024 * 1024, '\0'));
    // The script asks for a GPT label, a 16 MiB Linux partition and a second one in the rest of
    // the 40 MiB.
    test::runSetupTool(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image},
                       "label: gpt\n,16M,L\n,,L\n");
    test::ImageGuard guard(image);
    // Attached by hand with a partition scan, because mkfs needs the devices of the two
    // partitions, such as /dev/loop0p1 and /dev/loop0p2.
    const QByteArray out = test::runSetupTool(
        QStringLiteral("losetup"),
        {QStringLiteral("--find"), QStringLiteral("--show"), QStringLiteral("--partscan"), image});
    const QString loop = QString::fromLocal8Bit(out).trimmed();
    if (!QFileInfo::exists(loop + QStringLiteral("p2")))
        GTEST_SKIP() << "this kernel shows no partitions of loop devices";
    test::runSetupTool(QStringLiteral("mkfs.ext4"),
                       {QStringLiteral("-q"), QStringLiteral("-L"), QStringLiteral("First"),
                        loop + QStringLiteral("p1")});
    test::runSetupTool(QStringLiteral("mkfs.ext4"),
                       {QStringLiteral("-q"), QStringLiteral("-L"), QStringLiteral("Second"),
                        loop + QStringLiteral("p2")});
    // Released again so that attachDiskImage() starts from an unattached image and has to find the
    // partitions itself.
    test::runSetupTool(QStringLiteral("losetup"), {QStringLiteral("--detach"), loop});

    auto attached = attachDiskImage(image);
    ASSERT_TRUE(attached.ok()) << attached.error().toString().toStdString();
    // One entity for each partition; mountPoint() answers the last, labelled Second.
    ASSERT_EQ(attached->entities.size(), 2);
    EXPECT_EQ(QFileInfo(attached->mountPoint()).fileName(), QStringLiteral("Second"));
    EXPECT_EQ(dmgFilePathsForMountPaths().value(attached->mountPoint()),
              standardizedImagePath(image));
    // Naming the first volume must release the whole image, the second volume included, or the
    // loop device would stay in use.
    EXPECT_TRUE(detachDiskImage(attached->entities[0].mountPoint).ok());
    EXPECT_TRUE(guard.loopDevices().isEmpty());
}
