#pragma once

#include <QByteArray>
#include <QSet>

#include <sys/types.h>

namespace vorn::daemon {

// The devices of every mounted file system ("major:minor" of /proc/self/mountinfo).
QSet<dev_t> mountedDevices();

// The device the mount table names for the file system holding path. It differs from the
// path's st_dev on btrfs, whose subvolumes each report a device of their own; only this one
// can be looked for in mountedDevices(). Falls back to st_dev where the table has no answer.
dev_t mountDeviceOf(const QByteArray& path, dev_t statDevice);

} // namespace vorn::daemon
