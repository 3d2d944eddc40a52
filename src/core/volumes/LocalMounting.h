#pragma once

#include "core/util/Result.h"
#include "core/volumes/VolumeTools.h"

#include <QString>

namespace vorn::volumes {

// Mounts the file system on a block device and answers its mount path. As root it is mounted
// (nosuid, nodev) on a new folder in the system's mount folder named after its label; a user
// asks the session. A device that is already mounted answers its mount path unchanged.
Result<QString> mountDevice(const QString& deviceIdentifier,
                            MountAuthority authority = currentMountAuthority());

// Unmounts the volume whose top folder is mountPath. Anything else (an ordinary folder, a
// folder inside a volume) is refused. When the system refuses because the volume is busy, the
// error names a process that uses it under "Process Name" when one is found.
Status unmountVolume(const QString& mountPath, MountAuthority authority = currentMountAuthority());

// Unmounts, then takes the device away where it allows: a loop device is detached, a
// removable disk with nothing else mounted is ejected (powered down). A server volume is
// only unmounted.
Status ejectVolume(const QString& mountPath, MountAuthority authority = currentMountAuthority());

// Unmounts whatever volume is mounted from the device; success when none is.
Status unmountDevice(const QString& deviceIdentifier,
                     MountAuthority authority = currentMountAuthority());

// The mount paths of every kernel mount of the device, innermost first (the order to unmount).
QStringList mountPathsOfDevice(const QString& deviceIdentifier);

// The device, its partitions and the mapped devices opened on any of them, the stacked ones
// before those they stand on (the order to take them down).
QStringList devicesStackedOn(const QString& deviceIdentifier);

} // namespace vorn::volumes
