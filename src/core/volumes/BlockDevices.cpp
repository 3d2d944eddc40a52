/*
 * Answers questions about the machine's block devices, mostly from small text files and links
 * under /sys/class/block, where a device's folder bears its identifier. Listing uses libudev and
 * falls back to sysfs; file system probing uses libblkid and falls back to udev's database when
 * permission to open the device is refused. No state is kept between calls, so answers follow
 * devices as they come and go. Only probeDevice normalizes its argument; the other lookups need a
 * bare name such as "sdb1".
 */
#include "core/volumes/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <blkid/blkid.h>
#include <libudev.h>

namespace vorn::volumes {

namespace {
const QString kSysBlock = QStringLiteral("/sys/class/block/");

QString sysPath(const QString& deviceIdentifier, const QString& relative = {}) {
    return kSysBlock + deviceIdentifier + (relative.isEmpty() ? QString() : u'/' + relative);
}

// An attribute that is missing reads the same as an empty one. Callers build on this: a device
// that is no loop device has no loop/backing_file, so loopBackingFile gives empty text for it.
QString readSysText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QStringList linkNames(const QString& folder) {
    // A link to a folder counts as a folder here, which serves both the links in the class folder
    // and the real partition folders inside a disk. Name order puts sda10 before sda2.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Each overload gives back the one reference that the matching libudev constructor handed over.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

QString udevProperty(udev_device* device, const char* key) {
    // An absent property comes back as a null pointer, which fromUtf8 turns into an empty string.
    return QString::fromUtf8(udev_device_get_property_value(device, key));
}

// udev's database holds what its own probe found, readable without access to the device.
std::optional<FileSystemProbe> probeThroughUdev(const QString& deviceIdentifier) {
    UdevPtr<udev> context(udev_new());
    if (!context) return std::nullopt;
    UdevPtr<udev_device> device(udev_device_new_from_subsystem_sysname(
        context.get(), "block", deviceIdentifier.toUtf8().constData()));
    // Until udev has finished with a device its properties may be incomplete. nullopt then means
    // unknown, whereas an empty probe would claim that nothing was recognised.
    if (!device || !udev_device_get_is_initialized(device.get())) return std::nullopt;
    FileSystemProbe probe;
    probe.type = udevProperty(device.get(), "ID_FS_TYPE");
    probe.uuid = udevProperty(device.get(), "ID_FS_UUID");
    probe.label = udevProperty(device.get(), "ID_FS_LABEL");
    probe.usage = udevProperty(device.get(), "ID_FS_USAGE");
    return probe;
}

QString probeValue(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || !value) return {};
    // libblkid counts the terminating zero in a text value's length; qstrnlen stops before it,
    // which keeps a null character out of the string.
    return QString::fromUtf8(value, static_cast<qsizetype>(qstrnlen(value, length)));
}
} // namespace

QString normalizedDeviceIdentifier(const QString& text) {
    QString name = text.trimmed();
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    // The name becomes part of /dev and /sys paths, so a slash or a dot name could lead elsewhere.
    // "/dev/sdb1" gives "sdb1", but "/dev/mapper/x" still holds a slash after the prefix is cut
    // and gives empty text.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(u'/') || name.contains(QChar(0)))
        return {};
    return name;
}

QString devicePath(const QString& deviceIdentifier) {
    return QStringLiteral("/dev/") + deviceIdentifier;
}

QStringList blockDeviceIdentifiers() {
    QStringList names;
    UdevPtr<udev> context(udev_new());
    UdevPtr<udev_enumerate> enumeration(context ? udev_enumerate_new(context.get()) : nullptr);
    if (enumeration && udev_enumerate_add_match_subsystem(enumeration.get(), "block") >= 0 &&
        udev_enumerate_scan_devices(enumeration.get()) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
            const QString syspath = QString::fromUtf8(udev_list_entry_get_name(entry));
            // The last part of the sysfs path is the kernel name: a path ending in "sda/sda1"
            // gives "sda1".
            names.append(syspath.section(u'/', -1));
        }
        return names;
    }
    // Without libudev's enumeration sysfs still lists every block device.
    return linkNames(kSysBlock);
}

std::optional<dev_t> deviceNumber(const QString& deviceIdentifier) {
    const QString text = readSysText(sysPath(deviceIdentifier, QStringLiteral("dev")));
    const QStringList parts = text.split(u':');
    // The attribute reads like "8:17". For a missing device the text is empty and splits into one
    // part, so the answer is nullopt.
    if (parts.size() != 2) return std::nullopt;
    bool okMajor = false, okMinor = false;
    const unsigned major = parts[0].toUInt(&okMajor);
    const unsigned minor = parts[1].toUInt(&okMinor);
    if (!okMajor || !okMinor) return std::nullopt;
    return makedev(major, minor);
}

QString deviceIdentifierForNumber(dev_t number) {
    const QString link =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(number)).arg(minor(number));
    // The link named by the two numbers leads to the device's own folder, whose last part is the
    // identifier. An unknown number has no link and gives empty text.
    const QString target = QFileInfo(link).symLinkTarget();
    return target.isEmpty() ? QString() : target.section(u'/', -1);
}

quint64 deviceSectors(const QString& deviceIdentifier) {
    return readSysText(sysPath(deviceIdentifier, QStringLiteral("size"))).toULongLong();
}

std::optional<FileSystemProbe> probeDevice(const QString& deviceIdentifier) {
    const QString name = normalizedDeviceIdentifier(deviceIdentifier);
    if (name.isEmpty()) return std::nullopt;
    const QByteArray path = QFile::encodeName(devicePath(name));
    blkid_probe probe = blkid_new_probe_from_filename(path.constData());
    if (!probe) {
        // Saved at once, before another call can overwrite errno. Only a refused permission is
        // worth asking udev about; other failures to open give nullopt.
        const int openError = errno;
        if (openError == EACCES || openError == EPERM) return probeThroughUdev(name);
        return std::nullopt;
    }
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID |
                                                 BLKID_SUBLKS_LABEL | BLKID_SUBLKS_USAGE);
    FileSystemProbe result;
    // 1 = nothing found, negative = ambiguous or unreadable: both leave the probe empty.
    if (blkid_do_safeprobe(probe) == 0) {
        result.type = probeValue(probe, "TYPE");
        result.uuid = probeValue(probe, "UUID");
        result.label = probeValue(probe, "LABEL");
        result.usage = probeValue(probe, "USAGE");
    }
    // The values found belong to the probe, so they must be copied into the result before this.
    blkid_free_probe(probe);
    return result;
}

QStringList partitionsOf(const QString& deviceIdentifier) {
    QList<std::pair<int, QString>> numbered;
    for (const QString& child : linkNames(sysPath(deviceIdentifier))) {
        const QString number =
            readSysText(sysPath(deviceIdentifier, child + QStringLiteral("/partition")));
        // Only partitions have this attribute, which tells them from a disk's other subfolders,
        // such as "queue". Sorting by its number then puts sda2 before sda10.
        if (!number.isEmpty()) numbered.append({number.toInt(), child});
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList names;
    for (const auto& [number, name] : numbered)
        names.append(name);
    return names;
}

QString wholeDiskOf(const QString& deviceIdentifier) {
    // A device without the attribute is no partition and is its own answer. For sdb1 the resolved
    // path ends in "sdb/sdb1", and the part before the last is the disk.
    if (!QFileInfo::exists(sysPath(deviceIdentifier, QStringLiteral("partition"))))
        return deviceIdentifier;
    // A partition's sysfs folder sits inside its disk's folder.
    return QFileInfo(sysPath(deviceIdentifier)).canonicalFilePath().section(u'/', -2, -2);
}

// Holders are the devices built on top of this one, slaves those it is built from: an opened
// container on sdb1 appears among the holders of sdb1 and has sdb1 among its slaves.
QStringList holdersOf(const QString& deviceIdentifier) {
    return linkNames(sysPath(deviceIdentifier, QStringLiteral("holders")));
}

QStringList slavesOf(const QString& deviceIdentifier) {
    return linkNames(sysPath(deviceIdentifier, QStringLiteral("slaves")));
}

QString mappedNameOf(const QString& deviceIdentifier) {
    return readSysText(sysPath(deviceIdentifier, QStringLiteral("dm/name")));
}

QString loopBackingFile(const QString& deviceIdentifier) {
    return readSysText(sysPath(deviceIdentifier, QStringLiteral("loop/backing_file")));
}

bool isRemovable(const QString& deviceIdentifier) {
    // The removable attribute sits in the disk's folder, so a partition is traced to its disk
    // first.
    const QString disk = wholeDiskOf(deviceIdentifier);
    if (readSysText(sysPath(disk, QStringLiteral("removable"))) == QLatin1String("1")) return true;
    // USB disks often call themselves fixed; the bus they hang on says otherwise.
    return QFileInfo(sysPath(disk)).canonicalFilePath().contains(QLatin1String("/usb"));
}

} // namespace vorn::volumes
