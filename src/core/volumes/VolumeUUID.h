#pragma once

#include "core/volumes/MountedVolumes.h"
#include "core/volumes/SubstituteVolumeUUID.h"

#include <QString>
#include <QUrl>

namespace vorn::volumes {

// Volume UUIDs are 36-character upper-case texts. A file system's own id in that form is
// upper-cased; a shorter id (a FAT serial "1A2B-3C4D", an NTFS serial) maps to a UUID derived
// from it and the file-system type, the same on every machine. Empty for an empty id.
QString canonicalVolumeUUID(const QString& fileSystemId, const QString& fsType);

// The UUID of a mounted volume: its file system's own, else the substitute on its top folder
// (made when absent only with SubstituteCreation::IfAbsent). Empty when the device can't be
// read: a volume that may have a UUID of its own never gets a substitute.
QString volumeUUIDForVolume(const MountedVolume& volume, SubstituteCreation creation);

// The UUID of the volume whose top folder is the path; empty for any other folder.
QString volumeUUIDForMountPath(const QString& path);
// The same for a file URL's path; empty for other URLs.
QString volumeUUIDForUrl(const QUrl& url);

// The UUID of the volume on a block device, as the daemon asks it of a device that appears:
// the device's own, else through its mount path. Failures are logged.
QString volumeUUIDForDevice(const QString& deviceIdentifier);

// The mount path of the first mounted volume (in the system's order) with that UUID,
// substitutes included; empty when none. Reads only: no attribute is written.
QString findVolumeMountPathWithUUID(const QString& volumeUUID);

// The block device whose file system has that UUID, mounted or not; when several do, the last
// one met answers and *duplicates is set.
QString deviceIdentifierForVolumeUUIDFindingDuplicates(const QString& volumeUUID, bool* duplicates);
QString deviceIdentifierForVolumeUUID(const QString& volumeUUID);

} // namespace vorn::volumes
