/*
 * Mounts, unmounts and ejects local volumes, either through the user's session with gio or as root
 * with the system's own tools, depending on the authority passed in. Mounting looks the device up
 * in the mount table before and after the tool runs, so the path returned is the one really in
 * use. Root ejection builds on unmountVolume and then detaches or ejects the disk once nothing
 * else on it is mounted. The two device listings give the order for taking things down, and
 * detachLoopDevice relies on that order too.
 */
#include "core/volumes/LocalMounting.h"

#include "core/util/Log.h"
#include "core/volumes/BlockDevices.h"
#include "core/volumes/DiskImages.h"
#include "core/volumes/MountHolders.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vorn::volumes {

namespace {
// Called only after an unmount or eject has failed, because the search goes through the running
// processes. The error comes back unchanged when no process is found.
Error busyError(Error error, const QString& mountPath) {
    if (const QString process = processUsingVolume(mountPath); !process.isEmpty())
        error.with(QStringLiteral("Process Name"), process);
    return error;
}

bool entryIsOnDevice(const MountEntry& entry, dev_t number) {
    // Major number 0 marks an anonymous device, as btrfs reports, which can't be compared with a
    // block device. The source path is then resolved to a device number instead; stat follows
    // links, so a /dev/mapper name matches as well.
    if (entry.major != 0) return makedev(entry.major, entry.minor) == number;
    struct stat st;
    return entry.source.startsWith(QLatin1String("/dev/")) &&
           stat(QFile::encodeName(entry.source).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
           st.st_rdev == number;
}

bool anyMounted(const QStringList& devices) {
    for (const QString& device : devices)
        if (!mountPathsOfDevice(device).isEmpty()) return true;
    return false;
}
} // namespace

QStringList mountPathsOfDevice(const QString& deviceIdentifier) {
    const auto number = deviceNumber(normalizedDeviceIdentifier(deviceIdentifier));
    if (!number) return {};
    QStringList paths;
    // Reads the full table rather than the visible mounts, so bind mounts and mounts hidden under
    // later ones are included; they too keep the device busy. Prepending reverses the kernel's
    // order: /a followed by /a/b comes out as /a/b, /a.
    for (const MountEntry& entry : readMountTable())
        if (entryIsOnDevice(entry, *number)) paths.prepend(entry.mountPoint);
    return paths;
}

QStringList devicesStackedOn(const QString& deviceIdentifier) {
    QStringList ordered;
    // For loop0 with a container dm-0 opened on loop0p1 the result is dm-0, loop0p1, loop0. The
    // contains checks matter when one mapped device stands on several partitions, which must still
    // be listed once.
    QStringList levels = partitionsOf(deviceIdentifier);
    levels.append(deviceIdentifier);
    for (const QString& device : levels) {
        for (const QString& holder : holdersOf(device))
            if (!ordered.contains(holder)) ordered.append(holder);
    }
    // Holders come first, then partitions, then the device itself.
    for (const QString& device : levels)
        if (!ordered.contains(device)) ordered.append(device);
    return ordered;
}

Result<QString> mountDevice(const QString& deviceIdentifier, MountAuthority authority) {
    const QString name = normalizedDeviceIdentifier(deviceIdentifier);
    if (name.isEmpty() || !deviceNumber(name))
        return Error::vorn(kNoSuchDevice, QStringLiteral("FB50124C-2C25-4DE5-A81C-D88795970142"),
                           QStringLiteral("No block device named \"%1\"").arg(deviceIdentifier));
    if (const QString mounted = mountPathForDeviceIdentifier(name); !mounted.isEmpty())
        return mounted;

    // The session chooses the mount folder itself, which is why the path has to be looked up
    // afterwards.
    if (authority == MountAuthority::Session) {
        auto ran = runVolumeTool(QStringLiteral("gio"),
                                 {QStringLiteral("mount"), QStringLiteral("-d"), devicePath(name)},
                                 QStringLiteral("F0FEC6A1-5810-479D-884F-19112AFB831C"));
        if (!ran) return ran.error();
    } else {
        const auto probe = probeDevice(name);
        // A failed probe isn't an error here: the folder is then named after the device, and the
        // mount itself shows whether there is a usable file system.
        const QString label = probe ? probe->label : QString();
        auto folder = mountOnNewFolder(
            label.isEmpty() ? name : label,
            {QStringLiteral("-o"), QStringLiteral("nosuid,nodev"), devicePath(name)},
            QStringLiteral("9865D06D-86CF-49F6-9925-B89D6097E887"));
        if (!folder) return folder.error();
    }
    const QString mounted = mountPathForDeviceIdentifier(name);
    if (mounted.isEmpty())
        return Error::vorn(
            kNotAMountPoint, QStringLiteral("A89B46B0-3C4B-447A-8554-8A4E439B117D"),
            QStringLiteral("%1 was mounted but is not in the mount table").arg(devicePath(name)));
    return mounted;
}

Status unmountVolume(const QString& mountPath, MountAuthority authority) {
    // The path is empty when mountPath doesn't exist, and isMountPoint refuses that along with
    // ordinary folders.
    const QString top = QFileInfo(mountPath).canonicalFilePath();
    if (!isMountPoint(top))
        return Error::vorn(kNotAMountPoint, QStringLiteral("DAF02FA5-F25F-4D1F-A4EB-2A6AD2AD62D4"),
                           QStringLiteral("%1 is not a mounted volume").arg(mountPath));
    // May find nothing even for a real mount point, since virtual file systems and bind mounts are
    // not listed as volumes. Such a mount is then treated as no session share.
    const auto volume = volumeAtMountPath(top);
    const bool sessionShare = volume && volume->sessionShare;
    // A session share goes to gio even with root authority: it is a folder inside the session's
    // single share mount, so umount has no mount of its own to act on.
    auto ran = sessionShare || authority == MountAuthority::Session
                   ? runVolumeTool(QStringLiteral("gio"),
                                   {QStringLiteral("mount"), QStringLiteral("-u"), top},
                                   QStringLiteral("557E8794-383F-40CA-83D9-19ABC6B2E1D6"))
                   : runVolumeTool(QStringLiteral("umount"), {top},
                                   QStringLiteral("9308DFD6-2D6F-4F1B-BE91-5D1D19E8CA15"));
    if (!ran) return busyError(ran.error(), top);
    // Must come after the unmount, as until then this path is the top folder of the volume itself.
    removeMountPointFolder(top);
    return {};
}

Status ejectVolume(const QString& mountPath, MountAuthority authority) {
    const QString top = QFileInfo(mountPath).canonicalFilePath();
    const auto volume = volumeAtMountPath(top);
    // Without a block device there is nothing to eject. Paths that are no volume take this way
    // too, and unmountVolume refuses them if they are no mount point.
    if (!volume || volume->sessionShare || volume->deviceIdentifier.isEmpty())
        return unmountVolume(mountPath, authority);
    if (authority == MountAuthority::Session) {
        // gio unmounts and ejects in one step, so unmountVolume isn't called on this path.
        auto ran = runVolumeTool(QStringLiteral("gio"),
                                 {QStringLiteral("mount"), QStringLiteral("-e"), top},
                                 QStringLiteral("463131A1-7955-4DAA-BEE1-603547F44489"));
        return ran ? Status() : Status(busyError(ran.error(), top));
    }

    const QString disk = wholeDiskOf(volume->deviceIdentifier);
    if (Status unmounted = unmountVolume(top, authority); !unmounted) return unmounted;
    // Another volume of the same disk keeps it in place.
    if (anyMounted(devicesStackedOn(disk))) return {};
    // A failed detach is returned to the caller, unlike a failed eject below, which is only
    // logged. A fixed disk reaches the end with its volume simply unmounted.
    if (!loopBackingFile(disk).isEmpty()) return detachLoopDevice(disk);
    if (isRemovable(disk)) {
        auto ejected = runVolumeTool(QStringLiteral("eject"), {devicePath(disk)},
                                     QStringLiteral("AD2C771E-6FFA-402A-ADCE-5F5DE179C1E0"));
        // The volume is safely unmounted; a drive that won't power down just stays.
        if (!ejected) logMessage(ejected.error().toString());
    }
    return {};
}

Status unmountDevice(const QString& deviceIdentifier, MountAuthority authority) {
    const QString mountPath = mountPathForDeviceIdentifier(deviceIdentifier);
    // A device name that can't be resolved also gives an empty path and so counts as success.
    if (mountPath.isEmpty()) return {};
    return unmountVolume(mountPath, authority);
}

} // namespace vorn::volumes
