#pragma once

#include "core/volumes/MountTable.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn::volumes {

// A volume as the system sees it: a whole file system mounted by the kernel, or a server
// share that the desktop session mounted for its user (a folder in the session's share
// mount, which the kernel lists only as one mount).
struct MountedVolume {
    QString mountPath;
    QString fsType;
    QString source;           // the kernel's source ("/dev/sdb1", "//server/share"), or the
                              // share folder's name for a session share
    QString deviceIdentifier; // the block device holding it; empty for network and virtual ones
    bool sessionShare = false;
};

// Kernel file systems that hold no user data (proc, sysfs, tmpfs, cgroups...) are never volumes.
bool isVirtualFileSystem(const QString& fsType);

// The volumes in the system's order: visible kernel mounts of whole, non-virtual file systems,
// then the session's shares.
QList<MountedVolume> mountedVolumes();
QList<MountedVolume> mountedVolumes(const QList<MountEntry>& table);

// The volume whose top folder is exactly this path (links resolved); nullopt for any other
// folder. An unmounted mount point is an ordinary empty folder and answers nullopt.
std::optional<MountedVolume> volumeAtMountPath(const QString& path);

// True when the path is where a file system is mounted (any kernel mount, virtual ones too,
// or a session share's folder).
bool isMountPoint(const QString& path);

// The top folder of the file system that holds the path (a final link is not followed);
// empty when the path does not exist.
QString mountPathForPath(const QString& path);

// The mount path of the volume on a block device; empty when it is not mounted.
QString mountPathForDeviceIdentifier(const QString& deviceIdentifier);

// The path with every link resolved but a final one; empty when it does not exist.
QString canonicalPathKeepingLastLink(const QString& path);

} // namespace vorn::volumes
