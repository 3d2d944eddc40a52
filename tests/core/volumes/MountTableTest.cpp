/*
 * Checks how mountinfo text is parsed and what counts as a visible mount, a volume or a mount
 * point. The MountTable tests pass fixed text through parseMountInfo() and the filters after it,
 * so the machine's own mounts play no part. The MountPoints tests ask about the running system and
 * rely on /proc being mounted.
 */
#include "core/volumes/MountTable.h"
#include "core/volumes/MountedVolumes.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::volumes;

TEST(MountTable, ParsesEscapesOptionalFieldsAndSkipsBrokenLines) {
    // The lines carry two, one or no optional fields before the lone "-", so the type, source and
    // options after it can't be found at a fixed position.
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "45 27 7:3 / /media/vorn/Backup\\040Disk rw,nosuid master:4 shared:9 - ext4 /dev/loop3 rw\n"
        "garbage line\n"
        "46 27 0:52 /srv/share /mnt/bound rw - ext4 /dev/vda rw\n"
        "47 27 0:53 / /mnt/nas rw - cifs //nas/Photos rw,vers=3.1.1\n";
    const QList<MountEntry> entries = parseMountInfo(text);
    // Five lines go in; the broken one is dropped and those after it are still read.
    ASSERT_EQ(entries.size(), 4);
    // The file writes a space as the octal escape \040, which must be turned back.
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/vorn/Backup Disk"));
    EXPECT_EQ(entries[1].major, 7u);
    EXPECT_EQ(entries[1].minor, 3u);
    EXPECT_EQ(entries[1].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(entries[1].source, QStringLiteral("/dev/loop3"));
    // The fourth field is the folder inside the file system that is mounted: "/" here, but
    // /srv/share in the next entry.
    EXPECT_TRUE(entries[1].mountsWholeFileSystem());
    // A bind mount of a folder is not a whole file system and so never a volume.
    EXPECT_FALSE(entries[2].mountsWholeFileSystem());
    EXPECT_EQ(entries[3].source, QStringLiteral("//nas/Photos"));
    EXPECT_EQ(entries[3].superOptions, QStringLiteral("rw,vers=3.1.1"));
}

TEST(MountTable, LaterMountOnTheSamePointHidesTheEarlierOne) {
    const QByteArray text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                            "50 27 7:1 / /mnt/a rw - ext4 /dev/loop1 rw\n"
                            "51 50 7:2 / /mnt/a rw - vfat /dev/loop2 rw\n";
    // Mount 51 sits on mount 50 at /mnt/a and covers it, so "/" and the vfat mount remain.
    const QList<MountEntry> visible = visibleMounts(parseMountInfo(text));
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible[1].source, QStringLiteral("/dev/loop2"));
}

TEST(MountTable, VolumesLeaveOutVirtualFileSystemsAndBindMounts) {
    // /proc and /dev/shm drop out by their type, /mnt/bound because it shows only /srv/x of its
    // file system. The network share stays, though its source is no local device.
    const QByteArray text = "21 27 0:20 / /proc rw - proc proc rw\n"
                            "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                            "30 27 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
                            "46 27 254:0 /srv/x /mnt/bound rw - ext4 /dev/vda rw\n"
                            "47 27 0:53 / /mnt/nas rw - cifs //nas/Photos rw\n";
    QStringList paths;
    for (const MountedVolume& volume : mountedVolumes(parseMountInfo(text)))
        paths.append(volume.mountPath);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/"), QStringLiteral("/mnt/nas")}));
}

TEST(MountPoints, OnlyTheTopOfAMountedFileSystemIsAMountPoint) {
    test::TempDir dir;
    EXPECT_TRUE(isMountPoint(QStringLiteral("/")));
    EXPECT_TRUE(isMountPoint(QStringLiteral("/proc")));
    // A folder that is no mount point, a missing path and an empty one get the same plain false.
    EXPECT_FALSE(isMountPoint(dir.makeFolder(QStringLiteral("empty"))));
    EXPECT_FALSE(isMountPoint(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(isMountPoint(QString()));
}

TEST(MountPoints, MountPathOfAPathIsItsFileSystemsTopAndAFinalLinkIsNotFollowed) {
    test::TempDir dir;
    // Whichever file system holds the temporary folder, its top is the expected answer for the
    // link below.
    const QString own = mountPathForPath(dir.path());
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(mountPathForPath(QStringLiteral("/proc/self/status")), QStringLiteral("/proc"));
    EXPECT_EQ(mountPathForPath(QStringLiteral("/proc")), QStringLiteral("/proc"));

    const QString link = dir.filePath(QStringLiteral("to-proc"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), link));
    // As the last part of the path the link counts as itself and belongs to the folder's file
    // system. With "/self" after it, it has to be followed and leads into /proc.
    EXPECT_EQ(mountPathForPath(link), own);
    EXPECT_EQ(mountPathForPath(link + QStringLiteral("/self")), QStringLiteral("/proc"));
    // A missing path gives an empty answer, not the mount point of the folder it would be in.
    EXPECT_TRUE(mountPathForPath(dir.filePath(QStringLiteral("missing"))).isEmpty());
}
