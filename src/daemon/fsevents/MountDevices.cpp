/*
 * Reads the kernel's mount table and answers questions about it: which mounts and devices there
 * are, what is mounted below a folder, and which device the table names for a path. One parser
 * feeds both the full list and the lookup of a single mount, which stops at its match. The filters
 * work on a list the caller already holds, so several questions can share one reading. A table
 * that can't be opened looks the same as an empty one.
 */
#include "daemon/fsevents/MountDevices.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vorn::daemon {

namespace {

// The table writes space, tab, newline and backslash in a path as a backslash and three
// octal digits.
QByteArray unescaped(const char* text, std::size_t length) {
    const auto octal = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '7'; };
    QByteArray path;
    path.reserve(qsizetype(length));
    for (std::size_t i = 0; i < length; ++i) {
        // The bound keeps all three digits inside the field, and a backslash without them is
        // copied as it stands. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < length && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            path.append(
                char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
            continue;
        }
        path.append(text[i]);
    }
    return path;
}

// Calls found(entry) for each line of the mount table until it returns true.
template <typename Found> void forEachMount(Found&& found) {
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) return;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, table) > 0) {
        MountEntry entry;
        unsigned major = 0, minor = 0;
        int pointStart = 0, pointEnd = 0;
        // sscanf doesn't count %n, so a full match returns 3. A line that ends before the mount
        // point leaves pointEnd at 0, which the second test catches.
        if (std::sscanf(line, "%llu %*u %u:%u %*s %n%*s%n", &entry.id, &major, &minor, &pointStart,
                        &pointEnd) < 3 ||
            pointEnd <= pointStart)
            continue;
        entry.device = makedev(major, minor);
        entry.mountPoint = unescaped(line + pointStart, std::size_t(pointEnd - pointStart));
        if (found(entry)) break;
    }
    std::free(line);
    std::fclose(table);
}

} // namespace

QList<MountEntry> mountTable() {
    QList<MountEntry> table;
    forEachMount([&](const MountEntry& entry) {
        table.append(entry);
        return false;
    });
    return table;
}

QSet<dev_t> mountedDevices(const QList<MountEntry>& table) {
    QSet<dev_t> devices;
    for (const MountEntry& entry : table)
        devices.insert(entry.device);
    return devices;
}

QList<MountEntry> mountsBelow(const QList<MountEntry>& table, const QByteArray& folder) {
    // The final slash keeps "/database" from counting as below "/data"; the root folder already
    // ends in one.
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    QList<MountEntry> below;
    for (const MountEntry& entry : table)
        if (entry.mountPoint.size() > prefix.size() && entry.mountPoint.startsWith(prefix))
            below.append(entry);
    return below;
}

dev_t mountDeviceOf(const QByteArray& path, dev_t statDevice) {
    struct statx info {};
    // The call can succeed without filling in the mount id, so the mask is checked too.
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &info) != 0 ||
        !(info.stx_mask & STATX_MNT_ID))
        return statDevice;
    dev_t device = statDevice;
    forEachMount([&](const MountEntry& entry) {
        if (entry.id != info.stx_mnt_id) return false;
        device = entry.device;
        return true;
    });
    return device;
}

} // namespace vorn::daemon
