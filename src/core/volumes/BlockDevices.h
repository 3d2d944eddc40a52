#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace vorn::volumes {

// What a block device holds, as its superblock says.
struct FileSystemProbe {
    QString type; // "ext4", "vfat", "crypto_LUKS"...; empty when nothing was recognised
    QString uuid; // the file system's own id as printed by the probe (any length or case)
    QString label;
    QString usage; // "filesystem", "crypto", "raid", "other"; empty when unknown
};

// A device identifier is a kernel block-device name such as "sdb1" or "loop3" ("/dev/" in
// front is accepted). Empty when the text cannot name a device.
QString normalizedDeviceIdentifier(const QString& text);
QString devicePath(const QString& deviceIdentifier);

// Every block device of the machine in the kernel's order (through udev's view of sysfs).
QStringList blockDeviceIdentifiers();

std::optional<dev_t> deviceNumber(const QString& deviceIdentifier);
QString deviceIdentifierForNumber(dev_t number);
// Size in 512-byte sectors; 0 for an empty drive or a loop device without a file.
quint64 deviceSectors(const QString& deviceIdentifier);

// Reads the device's superblock with libblkid. When the device cannot be opened (no
// permission), the udev database answers where udev runs. nullopt when neither could tell.
std::optional<FileSystemProbe> probeDevice(const QString& deviceIdentifier);

// sysfs relations: the partitions of a disk (in order), the disk a partition belongs to, and
// the mapped devices stacked on a device (an opened encrypted container).
QStringList partitionsOf(const QString& deviceIdentifier);
QString wholeDiskOf(const QString& deviceIdentifier);
QStringList holdersOf(const QString& deviceIdentifier);
QStringList slavesOf(const QString& deviceIdentifier);
// The name a device-mapper device was opened under ("vorn-..."); empty for other devices.
QString mappedNameOf(const QString& deviceIdentifier);
// The file a loop device reads from; empty for other devices or a loop without one.
QString loopBackingFile(const QString& deviceIdentifier);
bool isRemovable(const QString& deviceIdentifier);

} // namespace vorn::volumes
