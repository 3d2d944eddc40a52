/*
 * Checks how mounted volumes are translated to server URLs and how a wanted URL is matched against
 * them. The volumes are plain values filled in by two helpers, so nothing is mounted and no root
 * is needed. Conversion is tested first because matching builds on it: a lookup compares the
 * wanted URL with the one derived from each volume and returns the first that fits.
 */
#include "core/volumes/ServerVolumes.h"
#include "core/volumes/SessionShares.h"

#include <gtest/gtest.h>

using namespace vorn::volumes;

namespace {
// Leaves sessionShare at its default, so file system type and source alone decide which URL comes
// out.
MountedVolume kernelVolume(const QString& fsType, const QString& source, const QString& path) {
    MountedVolume volume;
    volume.fsType = fsType;
    volume.source = source;
    volume.mountPath = path;
    return volume;
}

// The folder name serves as source and as last part of the mount path, so the server and share are
// readable from the name itself.
MountedVolume sessionShare(const QString& folder) {
    MountedVolume volume;
    volume.fsType = QLatin1String(kSessionShareFsType);
    volume.source = folder;
    volume.mountPath = QStringLiteral("/run/user/1000/gvfs/") + folder;
    volume.sessionShare = true;
    return volume;
}
} // namespace

// Only the guest marker goes; a real user such as "me" stays in the URL.
TEST(ServerVolumes, GuestMarkerIsRemoved) {
    EXPECT_EQ(cleanupURL(QStringLiteral("afp://;AUTH=No%20User%20Authent@host/share")),
              QStringLiteral("afp://host/share"));
    EXPECT_EQ(cleanupURL(QStringLiteral("smb://me@host/share")),
              QStringLiteral("smb://me@host/share"));
}

TEST(ServerVolumes, MountSourcesBecomeServerURLs) {
    struct Case {
        MountedVolume volume;
        const char* url;
    };
    // An sshfs path without a leading slash is relative to the home folder, so "photos" becomes
    // "/~/photos", while "/srv/data" stays absolute and "box:" gets no path. Brackets keep the
    // colons of an IPv6 address apart from the one before the path. Session names are
    // percent-decoded: "%2Fexport%2Fdata" gives "/export/data". A local "#" must be written "%23",
    // or it would start a URL fragment.
    const Case cases[] = {
        {kernelVolume("cifs", "//nas/Photos", "/mnt/p"), "smb://nas/Photos"},
        {kernelVolume("cifs", "\\\\nas\\Photos\\2024", "/mnt/p"), "smb://nas/Photos/2024"},
        {kernelVolume("nfs4", "fileserver:/export/home", "/mnt/h"), "nfs://fileserver/export/home"},
        {kernelVolume("nfs", "[fe80::1]:/srv", "/mnt/s"), "nfs://[fe80::1]/srv"},
        {kernelVolume("fuse.sshfs", "me@box:/srv/data", "/mnt/d"), "sftp://me@box/srv/data"},
        {kernelVolume("fuse.sshfs", "box:", "/mnt/d"), "sftp://box"},
        {kernelVolume("fuse.sshfs", "me@[fe80::1]:photos", "/mnt/d"),
         "sftp://me@[fe80::1]/~/photos"},
        {kernelVolume("ext4", "/dev/sdb1", "/media/vorn/A#B"), "file:///media/vorn/A%23B"},
        {sessionShare("smb-share:server=nas,share=media,user=me"), "smb://nas/media"},
        {sessionShare("nfs:host=nas,prefix=%2Fexport%2Fdata"), "nfs://nas/export/data"},
        {sessionShare("afp-volume:host=mac.local,user=me,volume=Backup"), "afp://mac.local/Backup"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverURLForVolume(c.volume).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.url))
            << c.volume.source.toStdString();
    // A name that does not parse gives an empty URL, not an error.
    EXPECT_TRUE(serverURLForSessionShareName(QStringLiteral("not a share")).isEmpty());
    EXPECT_EQ(shareNameForSessionShareName(QStringLiteral("smb-share:server=nas,share=media")),
              QStringLiteral("media"));
}

TEST(ServerVolumes, URLMatchingFollowsSchemeHostAndShare) {
    struct Case {
        const char* wanted;
        const char* volume;
        bool matches;
    };
    // Matching is not symmetric: a wanted URL without a share accepts any share of the server, but
    // a volume URL without a share does not satisfy a wanted one. SMB share names ignore case,
    // while NFS paths respect it and ignore only a trailing slash.
    const Case cases[] = {
        {"smb://NAS/photos", "smb://nas/Photos", true},
        {"SMB://nas/Photos", "smb://nas/Photos/2024", true},
        {"smb://nas/Photos/2024", "smb://nas/Photos", true}, // a folder in the share is the share's
        {"smb://nas", "smb://nas/Anything", true},           // no share: any of that server
        {"smb://nas/", "smb://nas/Anything", true},
        {"smb://nas/Photos", "smb://nas/Music", false},
        {"smb://nas/Photos", "smb://other/Photos", false},
        {"afp://nas/Photos", "smb://nas/Photos", false},
        {"smb://nas/Photos", "smb://nas", false},
        // An NFS export is its whole path: two exports under /srv are different volumes.
        {"nfs://fs/srv/a", "nfs://fs/srv/b", false},
        {"nfs://fs/srv/a/", "nfs://fs/srv/a", true},
        {"nfs://fs/Srv/a", "nfs://fs/srv/a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            serverURLMatches(QUrl(QString::fromUtf8(c.wanted)), QUrl(QString::fromUtf8(c.volume))),
            c.matches)
            << c.wanted << " vs " << c.volume;
}

TEST(ServerVolumes, FirstMatchingVolumeAnswersAndLocalVolumesNever) {
    const QList<MountedVolume> volumes = {
        kernelVolume("ext4", "/dev/sda1", "/"),
        kernelVolume("cifs", "//nas/Music", "/media/vorn/Music"),
        sessionShare("smb-share:server=nas,share=photos"),
        kernelVolume("cifs", "//nas/Photos", "/media/vorn/Photos"),
    };
    // Two entries fit, since "photos" and "Photos" are the same SMB share; the session share wins
    // because it comes earlier in the list.
    auto found = findVolumeMatchingURL(QStringLiteral("smb://nas/Photos"), volumes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mountPath,
              QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=photos"));
    // The ext4 entry mounted on "/" would itself translate to this URL, so a plain comparison
    // would find it; local volumes have to be left out explicitly.
    EXPECT_FALSE(findVolumeMatchingURL(QStringLiteral("file:///"), volumes));
    EXPECT_FALSE(findVolumeMatchingURL(QStringLiteral("not a url at all"), volumes));
    EXPECT_FALSE(findVolumeMatchingURL(QString(), volumes));
}
