/*
 * Answers which volumes are mounted, and which volume a path or a device belongs to. Each question
 * reads the mount table afresh, so no answer outlives a change in the mounts. Entries are reduced
 * to visible, whole, non-virtual file systems, and the session's shares are added as volumes of
 * their own. Paths are made canonical before comparing, since the table holds canonical mount
 * points.
 */
#include "core/volumes/MountedVolumes.h"

#include "core/volumes/BlockDevices.h"
#include "core/volumes/SessionShares.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vorn::volumes {

namespace {
// The session's share file system is in this set so that its one mount isn't listed as a volume;
// sessionShareVolumes contributes the shares.
const QSet<QString> kVirtualFileSystems = {QStringLiteral("proc"),
                                           QStringLiteral("sysfs"),
                                           QStringLiteral("devtmpfs"),
                                           QStringLiteral("devpts"),
                                           QStringLiteral("tmpfs"),
                                           QStringLiteral("ramfs"),
                                           QStringLiteral("cgroup"),
                                           QStringLiteral("cgroup2"),
                                           QStringLiteral("securityfs"),
                                           QStringLiteral("debugfs"),
                                           QStringLiteral("tracefs"),
                                           QStringLiteral("pstore"),
                                           QStringLiteral("bpf"),
                                           QStringLiteral("mqueue"),
                                           QStringLiteral("hugetlbfs"),
                                           QStringLiteral("configfs"),
                                           QStringLiteral("fusectl"),
                                           QStringLiteral("binfmt_misc"),
                                           QStringLiteral("autofs"),
                                           QStringLiteral("efivarfs"),
                                           QStringLiteral("nsfs"),
                                           QStringLiteral("rpc_pipefs"),
                                           QStringLiteral("selinuxfs"),
                                           QStringLiteral("fuse.portal"),
                                           QLatin1String(kSessionShareFsType)};

// Empty when no block device stands behind the mount, as with a network file system. ejectVolume
// takes that as a sign to unmount only.
QString deviceIdentifierOfEntry(const MountEntry& entry) {
    if (entry.major != 0) return deviceIdentifierForNumber(makedev(entry.major, entry.minor));
    // btrfs reports an anonymous device number; its source still names the block device.
    if (entry.source.startsWith(QLatin1String("/dev/"))) {
        struct stat st;
        if (stat(QFile::encodeName(entry.source).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            return deviceIdentifierForNumber(st.st_rdev);
    }
    return {};
}

// The root needs its own case, because appending a slash to it would give "//", which no canonical
// path starts with.
bool lies(const QString& path, const QString& top) {
    return top == QLatin1String("/") || path == top || path.startsWith(top + u'/');
}
} // namespace

bool isVirtualFileSystem(const QString& fsType) {
    return kVirtualFileSystems.contains(fsType);
}

QList<MountedVolume> mountedVolumes(const QList<MountEntry>& table) {
    QList<MountedVolume> volumes;
    for (const MountEntry& entry : visibleMounts(table)) {
        if (!entry.mountsWholeFileSystem() || isVirtualFileSystem(entry.fsType)) continue;
        MountedVolume volume;
        volume.mountPath = entry.mountPoint;
        volume.fsType = entry.fsType;
        volume.source = entry.source;
        volume.deviceIdentifier = deviceIdentifierOfEntry(entry);
        volumes.append(volume);
    }
    // Gets the unfiltered table, because the loop above has dropped the share mount. Shares
    // therefore always come after the local volumes.
    volumes.append(sessionShareVolumes(table));
    return volumes;
}

QList<MountedVolume> mountedVolumes() {
    return mountedVolumes(readMountTable());
}

std::optional<MountedVolume> volumeAtMountPath(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that doesn't exist has no canonical form. A folder inside a volume isn't matched
    // either; only the top folder is.
    if (canonical.isEmpty()) return std::nullopt;
    for (const MountedVolume& volume : mountedVolumes())
        if (volume.mountPath == canonical) return volume;
    return std::nullopt;
}

bool isMountPoint(const QString& path) {
    if (path.isEmpty()) return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    // Each share is a folder directly below the share mount, so it counts as a mount point when
    // its parent is that mount: for /g/share the parent is /g. Unlike volumeAtMountPath, this
    // accepts virtual file systems and bind mounts too.
    const QString parent = canonical.section(u'/', 0, -2);
    for (const MountEntry& entry : visibleMounts(readMountTable())) {
        if (entry.mountPoint == canonical) return true;
        if (entry.fsType == QLatin1String(kSessionShareFsType) && entry.mountPoint == parent)
            return true;
    }
    return false;
}

// Resolves the links in the parent folders but not in the last part, so a symbolic link is placed
// on the volume that holds the link and not on the one it points to.
QString canonicalPathKeepingLastLink(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString absolute = info.absoluteFilePath();
    // The root has no parent and no file name to join, so it is answered before the split.
    if (absolute == QLatin1String("/")) return absolute;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return {};
    const QString joined =
        (parent == QLatin1String("/") ? QString() : parent) + u'/' + info.fileName();
    struct stat st;
    // lstat looks at the link itself, so a dangling link still has a path here, while a name that
    // doesn't exist gives an empty result.
    if (lstat(QFile::encodeName(joined).constData(), &st) != 0) return {};
    return joined;
}

QString mountPathForPath(const QString& path) {
    const QString canonical = canonicalPathKeepingLastLink(path);
    if (canonical.isEmpty()) return {};
    const MountEntry* best = nullptr;
    // Kept in a named list because best points into it until the end. Of the mounts containing the
    // path, the one with the longest mount point wins: /a/b/c belongs to /a/b rather than to /a or
    // /.
    const QList<MountEntry> mounts = visibleMounts(readMountTable());
    for (const MountEntry& entry : mounts)
        if (lies(canonical, entry.mountPoint) &&
            (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    // For a share mount at /g, the path /g/share/docs gives /g/share. The share mount's own top
    // folder is answered as it is.
    if (!best) return {};
    // Inside the session's share mount the volume is the share's own folder.
    if (best->fsType == QLatin1String(kSessionShareFsType) && canonical != best->mountPoint)
        return best->mountPoint + u'/' +
               canonical.mid(best->mountPoint.size() + 1).section(u'/', 0, 0);
    return best->mountPoint;
}

QString mountPathForDeviceIdentifier(const QString& deviceIdentifier) {
    const QString name = normalizedDeviceIdentifier(deviceIdentifier);
    if (name.isEmpty()) return {};
    // A device mounted in several places is answered with the first one in the kernel's order.
    for (const MountedVolume& volume : mountedVolumes())
        if (volume.deviceIdentifier == name) return volume.mountPath;
    return {};
}

} // namespace vorn::volumes
