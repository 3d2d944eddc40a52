#pragma once

#include "core/util/Result.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vorn::volumes {

// A disk image is a file attached as a loop device; its volumes (the whole device, or each
// partition) are mounted like any disk's. An encrypted image is a LUKS container, opened with
// cryptsetup before its file system is mounted.
struct DiskImageEntity {
    QString deviceIdentifier; // the device mounted: the loop device, a partition, or the opened
                              // container of an encrypted one
    QString mountPoint;       // empty when it was not mounted
};

struct AttachedDiskImage {
    QString loopDevice;
    QList<DiskImageEntity> entities;
    // The mount point of the last entity that has one.
    QString mountPoint() const;
};

// The standardised form of an image's path, as the attached-image table holds it.
QString standardizedImagePath(const QString& imagePath);

// Attaches the image and mounts every volume on it (root only). With a password, encrypted
// containers are opened with it, the password going to cryptsetup on standard input. When no
// volume could be mounted, everything is taken down again and the error says why.
Result<AttachedDiskImage> attachDiskImage(const QString& imagePath,
                                          const std::optional<QString>& password = std::nullopt);

// Unmounts every volume of the image whose volume is mounted at mountPath, closes its
// encrypted containers and detaches its loop device.
Status detachDiskImage(const QString& mountPath);

// Detaches a loop device after unmounting everything on it, its partitions and the encrypted
// containers opened on them, and closing those containers.
Status detachLoopDevice(const QString& loopDeviceIdentifier);

// The attached-image table: mount point to the standardised path of the image attached there
// (per image, the mount point of its last mounted volume).
QMap<QString, QString> dmgFilePathsForMountPaths();

} // namespace vorn::volumes
