/*
 * Attaches image files as loop devices with losetup, mounts the volumes found on them, and takes
 * the whole arrangement down again. attachDiskImage passes each partition, or the bare loop
 * device, to mountImageVolume, which opens a LUKS container first where there is one. Detaching by
 * mount path first finds the loop device underneath, then shares detachLoopDevice with the
 * clean-up after a failed attach. No list of attached images is kept here: the state is read back
 * from the system's block devices and mount table on each call. Teardown must run in the order
 * unmount, close containers, detach.
 */
#include "core/volumes/DiskImages.h"

#include "core/util/Log.h"
#include "core/util/UniqueID.h"
#include "core/volumes/BlockDevices.h"
#include "core/volumes/LocalMounting.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"
#include "core/volumes/VolumeTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>

namespace vorn::volumes {

namespace {
// Mounts one volume of an attached image, opening it first when it is an encrypted container.
Result<DiskImageEntity> mountImageVolume(const QString& device, const QString& imagePath,
                                         const std::optional<QString>& password) {
    // The probe decides the path taken: a LUKS type leads to opening the container, and everything
    // else goes straight to the file system check below.
    auto probe = probeDevice(device);
    QString target = device;
    if (probe && probe->type == QLatin1String("crypto_LUKS")) {
        if (!password)
            return Error::vorn(
                kNothingMounted, QStringLiteral("CC64E66E-7D55-4720-A872-7B63BC719F02"),
                QStringLiteral("%1 is encrypted and no password was given").arg(imagePath));
        // The unique part keeps two encrypted partitions of one image, opened with the same
        // password, from asking for the same mapper name.
        const QString mappedName = QStringLiteral("vorn-") + newUniqueID();
        ToolOptions options;
        options.standardInput = password->toUtf8();
        // "--key-file=-" takes standard input as the passphrase, byte for byte, to its end.
        auto opened =
            runVolumeTool(QStringLiteral("cryptsetup"),
                          {QStringLiteral("open"), QStringLiteral("--type"), QStringLiteral("luks"),
                           QStringLiteral("--key-file=-"), devicePath(device), mappedName},
                          QStringLiteral("E4A203D4-AC7D-4FE2-84F3-0CFE104C1E36"), options);
        // From here on the container is open, and a later error return doesn't close it.
        // detachLoopDevice does that, finding it among the devices stacked on the loop device.
        if (!opened) return opened.error();
        struct stat st;
        const QByteArray mapped = QFile::encodeName(QStringLiteral("/dev/mapper/") + mappedName);
        if (stat(mapped.constData(), &st) != 0 || !S_ISBLK(st.st_mode))
            return Error::fromErrno(QStringLiteral("96AD006E-3CB9-483C-81AB-2D74EA8DC523"),
                                    QStringLiteral("The opened container %1 is missing")
                                        .arg(QString::fromLocal8Bit(mapped)));
        // The mapper path is turned into the identifier for its device number, the form the mount
        // table lookups compare with. The second probe is needed because the first one described
        // the container, not the file system inside it.
        target = deviceIdentifierForNumber(st.st_rdev);
        probe = probeDevice(target);
    }
    // An empty usage is let through as long as a type was found; a usage that is given must be
    // "filesystem". A container inside the opened container is therefore not opened in turn but
    // ends here, as its type alone isn't enough.
    if (!probe || probe->type.isEmpty() ||
        (!probe->usage.isEmpty() && probe->usage != QLatin1String("filesystem")))
        return Error::vorn(kNothingMounted, QStringLiteral("1915E155-4DE2-43DA-9D71-31061E4B7805"),
                           QStringLiteral("%1 holds no file system").arg(devicePath(target)));

    // Without a label the folder is named after the image file less its last suffix, so
    // "backup.tar.img" gives "backup.tar". The nosuid and nodev options keep set-user-ID programs
    // and device nodes stored in the image from taking effect.
    auto folder = mountOnNewFolder(
        probe->label.isEmpty() ? QFileInfo(imagePath).completeBaseName() : probe->label,
        {QStringLiteral("-o"), QStringLiteral("nosuid,nodev"), devicePath(target)},
        QStringLiteral("5952AFA2-52B8-4ABA-B0E1-5ABC3226E93A"));
    if (!folder) return folder.error();
    return DiskImageEntity{target, *folder};
}

// The loop device under a mounted volume's device: the device itself, the disk of a partition,
// or what an opened container stands on.
QString loopDeviceUnder(const QString& deviceIdentifier) {
    // Climbs down one layer per round. For an opened container dm-0 on loop0p1, the first round
    // finds no backing file and moves to loop0p1, and the second finds that its disk loop0 has
    // one. Only the first device below is followed, and after four rounds the search gives up with
    // an empty result.
    QString device = deviceIdentifier;
    for (int depth = 0; depth < 4 && !device.isEmpty(); ++depth) {
        const QString disk = wholeDiskOf(device);
        if (!loopBackingFile(disk).isEmpty()) return disk;
        const QStringList below = slavesOf(device);
        device = below.isEmpty() ? QString() : below.first();
    }
    return {};
}

// Asks the holders first, since the file system of an encrypted volume is mounted from the opened
// container and not from the partition itself.
QString mountPointOfImageVolume(const QString& device) {
    for (const QString& holder : holdersOf(device))
        if (const QString path = mountPathForDeviceIdentifier(holder); !path.isEmpty()) return path;
    return mountPathForDeviceIdentifier(device);
}
} // namespace

QString AttachedDiskImage::mountPoint() const {
    // Searches from the end, so the answer agrees with dmgFilePathsForMountPaths, which also lets
    // the last mounted volume win.
    for (qsizetype i = entities.size() - 1; i >= 0; --i)
        if (!entities[i].mountPoint.isEmpty()) return entities[i].mountPoint;
    return {};
}

// The canonical path is empty when the file no longer exists, as when an image is deleted while
// attached. The cleaned absolute path then stands in, so the result still names the image.
QString standardizedImagePath(const QString& imagePath) {
    const QFileInfo info(imagePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

Result<AttachedDiskImage> attachDiskImage(const QString& imagePath,
                                          const std::optional<QString>& password) {
    if (currentMountAuthority() != MountAuthority::Root)
        return Error::vorn(kNeedsRoot, QStringLiteral("97DF8788-3EAC-4423-9808-6AD3EFD31FA6"),
                           QStringLiteral("Attaching a disk image needs root"));
    if (!QFileInfo(imagePath).isFile())
        return Error::posix(ENOENT, QStringLiteral("5D668674-FC92-43BF-8E6F-EDEB8296EBBF"),
                            QStringLiteral("No disk image at %1").arg(imagePath));
    // Resolved before losetup sees it, so that links and relative parts are gone from the path
    // that is attached and from the messages below.
    const QString image = standardizedImagePath(imagePath);
    auto attached = runVolumeTool(
        QStringLiteral("losetup"),
        {QStringLiteral("--find"), QStringLiteral("--show"), QStringLiteral("--partscan"), image},
        QStringLiteral("F75C077B-D029-46F5-83CC-43043A87D209"));
    if (!attached) return attached.error();
    // losetup prints the device path followed by a newline, hence the trimming before it is
    // checked as a block device.
    const QString loop =
        normalizedDeviceIdentifier(QString::fromLocal8Bit(attached->standardOutput).trimmed());
    if (loop.isEmpty() || !deviceNumber(loop))
        return Error::vorn(kNoSuchDevice, QStringLiteral("A1FBA85C-51EF-426E-BAD7-AF2CD57560BD"),
                           QStringLiteral("losetup named no loop device for %1").arg(image));

    AttachedDiskImage result;
    result.loopDevice = loop;
    QStringList volumes = partitionsOf(loop);
    // An image without a partition table holds its file system directly on the loop device. When
    // there are partitions, the loop device itself isn't tried.
    if (volumes.isEmpty()) volumes.append(loop);
    std::optional<Error> firstFailure;
    for (const QString& volume : volumes) {
        // One volume that fails doesn't stop the others. It is recorded with an empty mount point,
        // and its error is returned only if no volume at all gets mounted.
        auto entity = mountImageVolume(volume, image, password);
        if (entity) {
            result.entities.append(*entity);
        } else {
            if (!firstFailure) firstFailure = entity.error();
            result.entities.append(DiskImageEntity{volume, {}});
        }
    }
    if (!result.mountPoint().isEmpty()) return result;

    // Nothing to use: leave no loop device or open container behind.
    if (Status down = detachLoopDevice(loop); !down) logMessage(down.error().toString());
    // The first volume's failure is reported, not the outcome of the clean-up, which is only
    // logged above.
    if (firstFailure) return *firstFailure;
    return Error::vorn(kNothingMounted, QStringLiteral("5C650B07-5F98-498A-B815-F952BC61FF55"),
                       QStringLiteral("No volume of %1 could be mounted").arg(image));
}

Status detachLoopDevice(const QString& loopDeviceIdentifier) {
    const QString loop = normalizedDeviceIdentifier(loopDeviceIdentifier);
    // Requiring a backing file keeps this function from unmounting the volumes of an ordinary disk
    // passed by mistake.
    if (loop.isEmpty() || loopBackingFile(loop).isEmpty())
        return Error::vorn(
            kNotADiskImage, QStringLiteral("C7D216D1-FAF8-4975-A661-A6179EB4AA58"),
            QStringLiteral("%1 is no attached disk image").arg(loopDeviceIdentifier));
    // Taken once and used for both passes. All file systems are unmounted before the first
    // container is closed, because cryptsetup refuses to close a mapping that is in use. The first
    // failure ends the work and leaves the remaining layers as they are.
    const QStringList stack = devicesStackedOn(loop);
    for (const QString& device : stack)
        for (const QString& mountPath : mountPathsOfDevice(device))
            if (Status unmounted = unmountVolume(mountPath, MountAuthority::Root); !unmounted)
                return unmounted;
    for (const QString& device : stack) {
        const QString mappedName = mappedNameOf(device);
        // Partitions and the loop device have no mapped name, so there is nothing to close for
        // them.
        if (mappedName.isEmpty()) continue;
        auto closed =
            runVolumeTool(QStringLiteral("cryptsetup"), {QStringLiteral("close"), mappedName},
                          QStringLiteral("BA3CEF06-DC1C-4E7E-AE81-389495BE57E1"));
        if (!closed) return closed.error();
    }
    // Remembered before detaching, so the check afterwards can tell this image from another one
    // that has meanwhile been attached to the same loop device; a different backing file counts as
    // detached.
    const QString backing = loopBackingFile(loop);
    auto detached =
        runVolumeTool(QStringLiteral("losetup"), {QStringLiteral("--detach"), devicePath(loop)},
                      QStringLiteral("C9C6BC80-BC8F-470E-BA04-6E2983A82134"));
    if (!detached) return detached.error();
    // A device held open elsewhere (a probe reading it) goes when that user lets go, at once
    // for a glance; one still attached after that is still in use, and that is no detach.
    for (int wait = 0; wait < 40 && loopBackingFile(loop) == backing; ++wait)
        QThread::msleep(50);
    // Reached after at most 40 waits of 50 ms, about two seconds, or as soon as the backing file
    // changes.
    if (loopBackingFile(loop) == backing)
        return Error::vorn(
            kVolumeToolFailed, QStringLiteral("E159020F-75F0-4B84-B7FE-3C49CA6766AE"),
            QStringLiteral("%1 is still attached after losetup --detach").arg(devicePath(loop)));
    return {};
}

Status detachDiskImage(const QString& mountPath) {
    const auto volume = volumeAtMountPath(mountPath);
    if (!volume)
        return Error::vorn(kNotAMountPoint, QStringLiteral("680D69FE-B7C7-4484-A954-39727DC196AB"),
                           QStringLiteral("%1 is not a mounted volume").arg(mountPath));
    // The volume's device may be a partition or an opened container, while detaching needs the
    // loop device at the bottom. Other mounted volumes of the same image go down with it.
    const QString loop = loopDeviceUnder(volume->deviceIdentifier);
    if (loop.isEmpty())
        return Error::vorn(kNotADiskImage, QStringLiteral("630EA0ED-919C-445D-9F68-474468F47846"),
                           QStringLiteral("%1 is not the volume of a disk image").arg(mountPath));
    return detachLoopDevice(loop);
}

QMap<QString, QString> dmgFilePathsForMountPaths() {
    QMap<QString, QString> table;
    for (const QString& device : blockDeviceIdentifiers()) {
        const QString backing = loopBackingFile(device);
        if (backing.isEmpty()) continue;
        QStringList volumes = partitionsOf(device);
        // The whole device goes first so that a mounted partition overrides it. With partitions
        // mounted at /m/A and /m/B, in that order, the image is listed once, under /m/B.
        volumes.prepend(device);
        QString last;
        for (const QString& volume : volumes)
            if (const QString path = mountPointOfImageVolume(volume); !path.isEmpty()) last = path;
        // An attached image with nothing mounted has no key to stand under and is left out.
        if (!last.isEmpty()) table.insert(last, standardizedImagePath(backing));
    }
    return table;
}

} // namespace vorn::volumes
