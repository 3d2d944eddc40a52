/*
 * Checks, by magic number, which file systems can change without this machine's doing: network,
 * cluster and FUSE types count, while local ones and an unknown 0 don't.
 */
#include "core/fs/RemoteFileSystems.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

using namespace vorn::fs;

TEST(RemoteFileSystems, OnlyFileSystemsThatChangeElsewhereAreCalledSo) {
    const struct {
        const char* name;
        __fsword_t type;
        bool changesElsewhere;
    } cases[] = {
        {"nfs", NFS_SUPER_MAGIC, true},
        {"smb", SMB_SUPER_MAGIC, true},
        {"smb2", SMB2_SUPER_MAGIC, true},
        {"cifs", CIFS_SUPER_MAGIC, true},
        {"fuse", FUSE_SUPER_MAGIC, true},
        {"9p", V9FS_MAGIC, true},
        {"ceph", CEPH_SUPER_MAGIC, true},
        {"kafs", AFS_FS_MAGIC, true},
        {"ocfs2", 0x7461636F, true},
        {"gfs2", 0x01161970, true},
        {"lustre", 0x0BD00BD0, true},
        {"ext4", EXT4_SUPER_MAGIC, false},
        {"btrfs", BTRFS_SUPER_MAGIC, false},
        {"xfs", XFS_SUPER_MAGIC, false},
        {"tmpfs", TMPFS_MAGIC, false},
        {"overlay", OVERLAYFS_SUPER_MAGIC, false},
        {"vfat", MSDOS_SUPER_MAGIC, false},
        {"zero", 0, false},
        // The type is a 32-bit magic, which 32-bit systems hand over sign-extended.
        {"cifs as a negative word", static_cast<__fsword_t>(static_cast<int32_t>(0xFF534D42)),
         true},
    };
    // In the last row 0xFF534D42 becomes a negative int32_t, which a 64-bit __fsword_t widens to
    // 0xFFFFFFFFFF534D42. It matches the cifs magic only if the comparison looks at the low 32
    // bits.
    for (const auto& c : cases)
        EXPECT_EQ(isChangedElsewhere(c.type), c.changesElsewhere) << c.name;
}
