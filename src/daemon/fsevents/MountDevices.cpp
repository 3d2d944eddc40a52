#include "daemon/fsevents/MountDevices.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vorn::daemon {

namespace {

// Calls found(mountId, device) for each line of the mount table until it returns true.
template <typename Found> void forEachMount(Found&& found) {
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) return;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, table) > 0) {
        unsigned long long mountId = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(line, "%llu %*u %u:%u", &mountId, &major, &minor) == 3 &&
            found(mountId, makedev(major, minor)))
            break;
    }
    std::free(line);
    std::fclose(table);
}

} // namespace

QSet<dev_t> mountedDevices() {
    QSet<dev_t> devices;
    forEachMount([&](unsigned long long, dev_t device) {
        devices.insert(device);
        return false;
    });
    return devices;
}

dev_t mountDeviceOf(const QByteArray& path, dev_t statDevice) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &info) != 0 ||
        !(info.stx_mask & STATX_MNT_ID))
        return statDevice;
    dev_t device = statDevice;
    forEachMount([&](unsigned long long mountId, dev_t mounted) {
        if (mountId != info.stx_mnt_id) return false;
        device = mounted;
        return true;
    });
    return device;
}

} // namespace vorn::daemon
