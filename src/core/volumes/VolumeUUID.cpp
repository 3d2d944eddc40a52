#include "core/volumes/VolumeUUID.h"

#include "core/util/Log.h"
#include "core/util/UniqueID.h"
#include "core/volumes/BlockDevices.h"

#include <QUuid>

namespace vorn::volumes {

namespace {
// Names the space of UUIDs derived from short file-system ids; never change it, or every
// volume root that was found by such a UUID is lost.
const QUuid kShortIdNamespace(QStringLiteral("{4308265A-C55F-4C53-AD04-1C7748D07084}"));

QString wantedUUID(const QString& text) {
    return text.trimmed().toUpper();
}

QString uuidOfProbe(const FileSystemProbe& probe) {
    // Only file systems are volumes: the members of an array or an encrypted container carry
    // ids of their own that must not be taken for the volume's.
    if (!probe.usage.isEmpty() && probe.usage != QLatin1String("filesystem")) return {};
    return canonicalVolumeUUID(probe.uuid, probe.type);
}
} // namespace

QString canonicalVolumeUUID(const QString& fileSystemId, const QString& fsType) {
    const QString id = fileSystemId.trimmed();
    if (id.isEmpty()) return {};
    if (isCanonicalUuid(id)) return id.toUpper();
    const QByteArray name = (fsType.trimmed().toLower() + u':' + id.toUpper()).toUtf8();
    return QUuid::createUuidV5(kShortIdNamespace, name).toString(QUuid::WithoutBraces).toUpper();
}

QString volumeUUIDForVolume(const MountedVolume& volume, SubstituteCreation creation) {
    if (!volume.deviceIdentifier.isEmpty()) {
        const auto probe = probeDevice(volume.deviceIdentifier);
        if (!probe) {
            logMessage(
                QStringLiteral("Couldn't read block device %1").arg(volume.deviceIdentifier));
            return {};
        }
        if (const QString uuid = uuidOfProbe(*probe); !uuid.isEmpty()) return uuid;
    }
    return substituteVolumeUUID(volume.mountPath, creation);
}

QString volumeUUIDForMountPath(const QString& path) {
    const auto volume = volumeAtMountPath(path);
    if (!volume) return {};
    return volumeUUIDForVolume(*volume, SubstituteCreation::IfAbsent);
}

QString volumeUUIDForUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    return volumeUUIDForMountPath(url.toLocalFile());
}

QString volumeUUIDForDevice(const QString& deviceIdentifier) {
    const QString name = normalizedDeviceIdentifier(deviceIdentifier);
    if (name.isEmpty()) {
        logMessage(QStringLiteral(
            "Couldn't get device identifier for disk (DCEC4CDB-18F2-4F6E-8423-38FB6C69B334)"));
        return {};
    }
    if (const auto probe = probeDevice(name)) {
        if (const QString uuid = uuidOfProbe(*probe); !uuid.isEmpty()) return uuid;
    }
    const QString mountPath = mountPathForDeviceIdentifier(name);
    if (mountPath.isEmpty()) {
        logMessage(QStringLiteral("Couldn't get mount path for device %1 "
                                  "(6419B0CA-7B81-4DE7-AEAB-001B2687BFD6)")
                       .arg(name));
        return {};
    }
    const QString uuid = volumeUUIDForMountPath(mountPath);
    if (uuid.isEmpty())
        logMessage(QStringLiteral("Couldn't get volume UUID for mount path %1 "
                                  "(512CD539-FE1C-47B2-BBC2-5D0CF1468982)")
                       .arg(mountPath));
    return uuid;
}

QString findVolumeMountPathWithUUID(const QString& volumeUUID) {
    const QString wanted = wantedUUID(volumeUUID);
    if (wanted.isEmpty()) return {};
    // A volume without a stored substitute can't be the one asked for, so nothing is written.
    for (const MountedVolume& volume : mountedVolumes())
        if (volumeUUIDForVolume(volume, SubstituteCreation::Never).toUpper() == wanted)
            return volume.mountPath;
    return {};
}

QString deviceIdentifierForVolumeUUIDFindingDuplicates(const QString& volumeUUID,
                                                       bool* duplicates) {
    if (duplicates) *duplicates = false;
    const QString wanted = wantedUUID(volumeUUID);
    if (wanted.isEmpty()) return {};
    QString found;
    for (const QString& name : blockDeviceIdentifiers()) {
        // Empty drives and loop devices without a file have nothing to read.
        if (deviceSectors(name) == 0) continue;
        const auto probe = probeDevice(name);
        if (!probe || uuidOfProbe(*probe) != wanted) continue;
        if (!found.isEmpty() && duplicates) *duplicates = true;
        found = name;
    }
    return found;
}

QString deviceIdentifierForVolumeUUID(const QString& volumeUUID) {
    return deviceIdentifierForVolumeUUIDFindingDuplicates(volumeUUID, nullptr);
}

} // namespace vorn::volumes
