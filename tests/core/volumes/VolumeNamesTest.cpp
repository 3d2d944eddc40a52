/*
 * Checks the display name of a volume for a path on it. A file system label comes first, then the
 * name of the folder it is mounted on, and for paths that do not exist the text of the path
 * decides. The label cases use real ext4 images and need root; the rest run as any user.
 */
#include "core/volumes/VolumeNames.h"
#include "core/volumes/LocalMounting.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include "core/util/Paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::volumes;

TEST(VolumeNames, LabelNamesTheVolumeOfAnyPathOnIt) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ImageGuard guard(test::makeExt4Image(dir, QStringLiteral("named.img"),
                                               test::freshFileSystemUuid(),
                                               QStringLiteral("Backup Disk")));
    test::ImageGuard bare(
        test::makeExt4Image(dir, QStringLiteral("bare.img"), test::freshFileSystemUuid()));
    auto named = mountDevice(guard.attach(), MountAuthority::Root);
    ASSERT_TRUE(named.ok());
    // A folder below the mount point shows that the name belongs to the volume: the answer stays
    // "Backup Disk" and does not become "Documents".
    ASSERT_TRUE(QDir().mkpath(*named + QStringLiteral("/Documents")));
    EXPECT_EQ(volumeNameForMountPath(*named), QStringLiteral("Backup Disk"));
    EXPECT_EQ(volumeNameForMountPath(*named + QStringLiteral("/Documents")),
              QStringLiteral("Backup Disk"));

    // Without a label the volume goes by the folder it is mounted on.
    const QString point = dir.makeFolder(QStringLiteral("Spare"));
    // Mounted by hand on a folder of known name, so the expected fallback does not depend on how
    // mountDevice picks its folder.
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("/dev/") + bare.attach(), point});
    EXPECT_EQ(volumeNameForMountPath(point), QStringLiteral("Spare"));
}

TEST(VolumeNames, PathsThatCannotBeExaminedAreNamedFromThePathAlone) {
    const QString folder = paths::volumeMountFolder();
    // Below the volume mount folder the first part names the volume, so ".../Data/x" gives "Data"
    // although nothing is there. Elsewhere a missing path comes back whole.
    EXPECT_EQ(volumeNameForMountPath(folder + QStringLiteral("/Data/x")), QStringLiteral("Data"));
    EXPECT_EQ(volumeNameForMountPath(QStringLiteral("/no-such-top-folder/x")),
              QStringLiteral("/no-such-top-folder/x"));
    EXPECT_EQ(volumeNameForMountPath(QStringLiteral("/proc/self")), QStringLiteral("proc"));
}
