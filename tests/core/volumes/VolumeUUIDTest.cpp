/*
 * Checks how volumes are identified by UUID, from the pure id mapping up to real ext4 and vfat
 * images on attached devices. A volume with its own id answers a canonical form of it; a writable
 * one without an id gets a substitute stored as an extended attribute on its top folder. Lookups
 * run in both directions, by device and by mount path, before, during and after mounting. Tests
 * that attach images need root, and they attach a device before they mount it.
 */
#include "core/volumes/VolumeUUID.h"
#include "core/volumes/LocalMounting.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include "core/util/UniqueID.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <sys/xattr.h>

using namespace vorn;
using namespace vorn::volumes;

namespace {
// Reads the attribute directly, because asking for the volume's UUID could itself create it. A
// missing attribute gives -1 and an empty one 0, so both count as absent; a symbolic link is not
// followed.
bool hasSubstituteAttribute(const QString& path) {
    char buffer[128];
    return lgetxattr(QFile::encodeName(path).constData(), kFakeVolumeUUIDAttribute, buffer,
                     sizeof buffer) > 0;
}

struct MountedImage {
    // The bare device name: commands that need a path put "/dev/" in front of it.
    QString device;
    QString mountPath;
};

// Each line holds an optional "nodev", a tab and the type, as in "nodev\tproc" or "\text4", so the
// part after the last tab is the name. A type the kernel has not registered at this moment is not
// listed.
bool kernelMounts(const QString& fsType) {
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    if (!filesystems.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : filesystems.readAll().split('\n'))
        if (line.split('\t').last() == fsType.toUtf8()) return true;
    return false;
}

// ASSERT cannot be used in a function that returns a value, so a failed mount is recorded and the
// path stays empty. Callers have to check the path before they go on.
MountedImage attachAndMount(const test::ImageGuard& guard) {
    MountedImage image;
    image.device = guard.attach();
    auto mounted = mountDevice(image.device, MountAuthority::Root);
    if (mounted)
        image.mountPath = *mounted;
    else
        ADD_FAILURE() << mounted.error().toString().toStdString();
    return image;
}
} // namespace

TEST(VolumeUUIDCanonical, FileSystemIdsBecomeUpperCaseUUIDs) {
    EXPECT_EQ(canonicalVolumeUUID(QStringLiteral("58e18dba-a4f5-4372-927c-1d8b2992cb15"),
                                  QStringLiteral("ext4")),
              QStringLiteral("58E18DBA-A4F5-4372-927C-1D8B2992CB15"));
    // Without an id there is no UUID; the type alone must not produce one, or all such volumes
    // would share it.
    EXPECT_TRUE(canonicalVolumeUUID(QString(), QStringLiteral("vfat")).isEmpty());

    // Short ids map to a UUID fixed by the id and the type, the same on every machine.
    const QString fat = canonicalVolumeUUID(QStringLiteral("1a2b-3c4d"), QStringLiteral("vfat"));
    EXPECT_TRUE(isCanonicalUuid(fat));
    EXPECT_EQ(fat, fat.toUpper());
    // The letter case of both id and type is ignored, so tools that report them differently still
    // lead to the same volume.
    EXPECT_EQ(fat, canonicalVolumeUUID(QStringLiteral("1A2B-3C4D"), QStringLiteral("VFAT")));
    // Pinned: a stored volume root would no longer be found if the mapping ever changed.
    EXPECT_EQ(fat, QStringLiteral("8C776CF0-074B-5639-86DB-5CBB071F3E10"));
    // One changed digit in the id, or the same id under another type, has to give a different
    // UUID.
    EXPECT_NE(fat, canonicalVolumeUUID(QStringLiteral("1A2B-3C4E"), QStringLiteral("vfat")));
    EXPECT_NE(fat, canonicalVolumeUUID(QStringLiteral("1A2B-3C4D"), QStringLiteral("exfat")));
    EXPECT_TRUE(isCanonicalUuid(
        canonicalVolumeUUID(QStringLiteral("5A3C1B2D4E6F7A8B"), QStringLiteral("ntfs"))));
}

TEST(VolumeUUIDOfVolumes, Ext4VolumeIsFoundByItsUUIDMountedAndUnmounted) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard guard(test::makeExt4Image(dir, QStringLiteral("disk.img"), uuid));
    const QString device = guard.attach();

    // Starts with the opposite of the expected answer, so the check fails if the call leaves the
    // flag untouched.
    bool duplicates = true;
    EXPECT_EQ(deviceIdentifierForVolumeUUIDFindingDuplicates(uuid.toUpper(), &duplicates), device);
    EXPECT_FALSE(duplicates);
    EXPECT_EQ(volumeUUIDForDevice(device), uuid.toUpper());
    // The device can be found by UUID while it is unmounted, yet it has no mount path; the two
    // lookups must not be confused.
    EXPECT_TRUE(mountPathForDeviceIdentifier(device).isEmpty());
    EXPECT_TRUE(findVolumeMountPathWithUUID(uuid).isEmpty());

    auto mounted = mountDevice(device, MountAuthority::Root);
    ASSERT_TRUE(mounted.ok()) << mounted.error().toString().toStdString();
    const QString mountPath = *mounted;
    EXPECT_TRUE(isMountPoint(mountPath));
    EXPECT_EQ(mountPathForDeviceIdentifier(device), mountPath);
    EXPECT_EQ(volumeUUIDForMountPath(mountPath), uuid.toUpper());
    EXPECT_EQ(volumeUUIDForUrl(QUrl::fromLocalFile(mountPath)), uuid.toUpper());
    EXPECT_EQ(findVolumeMountPathWithUUID(uuid.toUpper()), mountPath);
    // A volume with an id of its own is never given a substitute, even after its UUID was asked
    // for.
    EXPECT_FALSE(hasSubstituteAttribute(mountPath));

    QFile file(mountPath + QStringLiteral("/written.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("kept"), 4);
    // Closing flushes the buffered bytes and lets go of the volume; an open file would keep it
    // busy and make the unmount fail.
    file.close();

    ASSERT_TRUE(unmountVolume(mountPath, MountAuthority::Root).ok());
    EXPECT_FALSE(isMountPoint(mountPath));
    EXPECT_FALSE(QFileInfo::exists(mountPath)) << "the mount-point folder is removed";
    EXPECT_TRUE(findVolumeMountPathWithUUID(uuid).isEmpty());

    // What was written is on the volume, not on the folder it was mounted on.
    auto again = mountDevice(device, MountAuthority::Root);
    ASSERT_TRUE(again.ok());
    // Declared after the image guard, so it is destroyed, and the file closed, before the guard
    // ends.
    QFile back(*again + QStringLiteral("/written.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("kept"));
}

TEST(VolumeUUIDOfVolumes, AUUIDOnTwoDevicesIsReportedAsDuplicate) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString uuid = test::freshFileSystemUuid();
    const QString first = test::makeExt4Image(dir, QStringLiteral("a.img"), uuid);
    const QString second = dir.filePath(QStringLiteral("b.img"));
    // The copy is made before either image is attached, so both files carry identical contents and
    // with them the same UUID.
    ASSERT_TRUE(QFile::copy(first, second));
    test::ImageGuard guardA(first);
    test::ImageGuard guardB(second);
    const QString deviceA = guardA.attach();
    const QString deviceB = guardB.attach();

    bool duplicates = false;
    const QString found = deviceIdentifierForVolumeUUIDFindingDuplicates(uuid, &duplicates);
    EXPECT_TRUE(duplicates);
    EXPECT_TRUE(found == deviceA || found == deviceB) << found.toStdString();
    // Which of the two devices is returned is left open, but both lookups have to settle on the
    // same one.
    EXPECT_EQ(deviceIdentifierForVolumeUUID(uuid), found);
}

// A FAT volume on a loop device, its serial known.
class VolumeUUIDOfVfat : public testing::Test {
protected:
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        const QString serial = test::freshVfatSerial();
        guard_ = std::make_unique<test::ImageGuard>(
            test::makeVfatImage(dir_, QStringLiteral("stick.img"), serial));
        device_ = guard_->attach();
        // The serial comes without a dash, while the file system id has one: "1A2B3C4D" is split
        // after four characters into "1A2B-3C4D" before it is mapped.
        expected_ =
            canonicalVolumeUUID(serial.left(4) + u'-' + serial.mid(4), QStringLiteral("vfat"));
    }

    // Must stay ahead of guard_: members are destroyed in reverse order, so the guard lets go of
    // the image before the folder holding it disappears.
    test::TempDir dir_;
    // Held by pointer because the image it needs is only made in SetUp.
    std::unique_ptr<test::ImageGuard> guard_;
    QString device_;
    QString expected_;
};

TEST_F(VolumeUUIDOfVfat, SerialMapsToAStableUUID) {
    // Rules out an empty expectation, with which the comparisons below could pass for a device
    // that was never identified.
    ASSERT_TRUE(isCanonicalUuid(expected_));
    EXPECT_EQ(deviceIdentifierForVolumeUUID(expected_), device_);
    EXPECT_EQ(volumeUUIDForDevice(device_), expected_);
}

TEST_F(VolumeUUIDOfVfat, MountedVolumeAnswersTheSameUUIDAtEveryMount) {
    // Only mounting needs the kernel's vfat support; the lookup by device in the test before works
    // without it.
    if (!kernelMounts(QStringLiteral("vfat"))) GTEST_SKIP() << "this kernel can't mount vfat";
    auto mounted = mountDevice(device_, MountAuthority::Root);
    ASSERT_TRUE(mounted.ok()) << mounted.error().toString().toStdString();
    EXPECT_EQ(volumeUUIDForMountPath(*mounted), expected_);
    ASSERT_TRUE(unmountVolume(*mounted, MountAuthority::Root).ok());
    auto again = mountDevice(device_, MountAuthority::Root);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(volumeUUIDForMountPath(*again), expected_);
    EXPECT_EQ(findVolumeMountPathWithUUID(expected_), *again);
}

TEST(VolumeUUIDSubstitute, VolumeWithoutUUIDGetsOneOnItsTopFolderOnlyAndKeepsIt) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // Passing "clear" in place of a UUID makes an ext4 file system that has none.
    test::ImageGuard guard(
        test::makeExt4Image(dir, QStringLiteral("bare.img"), QStringLiteral("clear")));
    const MountedImage image = attachAndMount(guard);
    ASSERT_FALSE(image.mountPath.isEmpty());
    EXPECT_TRUE(
        deviceIdentifierForVolumeUUID(QStringLiteral("00000000-0000-0000-0000-000000000000"))
            .isEmpty());

    // A folder inside the volume and an ordinary folder are no volumes: nothing is written.
    const QString inner = image.mountPath + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString plain = dir.makeFolder(QStringLiteral("plain"));
    EXPECT_TRUE(volumeUUIDForMountPath(inner).isEmpty());
    EXPECT_TRUE(volumeUUIDForMountPath(plain).isEmpty());
    EXPECT_FALSE(hasSubstituteAttribute(inner));
    EXPECT_FALSE(hasSubstituteAttribute(plain));

    // Finding by UUID reads only: it writes no attribute on volumes it passes.
    EXPECT_TRUE(findVolumeMountPathWithUUID(newUniqueID()).isEmpty());
    EXPECT_FALSE(hasSubstituteAttribute(image.mountPath));

    // The first request on the top folder writes the attribute, so the checks for its absence all
    // have to come earlier. From here on the same UUID must answer by path, by device and in the
    // search.
    const QString uuid = volumeUUIDForMountPath(image.mountPath);
    ASSERT_TRUE(isCanonicalUuid(uuid)) << uuid.toStdString();
    EXPECT_TRUE(hasSubstituteAttribute(image.mountPath));
    EXPECT_EQ(volumeUUIDForMountPath(image.mountPath), uuid);
    EXPECT_EQ(volumeUUIDForDevice(image.device), uuid);
    EXPECT_EQ(findVolumeMountPathWithUUID(uuid), image.mountPath);

    // The attribute lives on the volume: after a remount it answers the same UUID.
    ASSERT_TRUE(unmountVolume(image.mountPath, MountAuthority::Root).ok());
    auto again = mountDevice(image.device, MountAuthority::Root);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(volumeUUIDForMountPath(*again), uuid);
}

TEST(VolumeUUIDSubstitute, ReadOnlyVolumeWithoutUUIDAnswersNone) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard guard(
        test::makeExt4Image(dir, QStringLiteral("ro.img"), QStringLiteral("clear")));
    const QString device = guard.attach();
    const QString mountPath = dir.makeFolder(QStringLiteral("ro"));
    // Mounted by hand to get the read-only option. A substitute could not be stored here, and one
    // that is not kept would differ at the next request, so the answer is empty.
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("ro"),
                                                 QStringLiteral("/dev/") + device, mountPath});
    EXPECT_TRUE(volumeUUIDForMountPath(mountPath).isEmpty());
    EXPECT_FALSE(hasSubstituteAttribute(mountPath));
}

TEST(VolumeUUIDSubstitute, UnmountedMountPointIsNeverTakenForTheVolume) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard guard(test::makeExt4Image(dir, QStringLiteral("gone.img"), uuid));
    const QString device = guard.attach();
    const QString mountPath = dir.makeFolder(QStringLiteral("point"));
    // Mounted and unmounted with the plain tools because unmountVolume removes a mount-point
    // folder, while this test needs the folder to remain.
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("/dev/") + device, mountPath});
    ASSERT_EQ(volumeUUIDForMountPath(mountPath), uuid.toUpper());
    test::runSetupTool(QStringLiteral("umount"), {mountPath});

    // What is left is an empty folder where the volume was.
    EXPECT_TRUE(QFileInfo(mountPath).isDir());
    EXPECT_FALSE(isMountPoint(mountPath));
    EXPECT_FALSE(volumeAtMountPath(mountPath));
    EXPECT_TRUE(volumeUUIDForMountPath(mountPath).isEmpty());
    // An attribute left on this folder would later pass the empty folder off as the volume, so
    // asking must not write one.
    EXPECT_FALSE(hasSubstituteAttribute(mountPath));
    EXPECT_TRUE(findVolumeMountPathWithUUID(uuid).isEmpty());
}
