#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include <sys/types.h>

namespace vorn::daemon {

// One line of the mount table (/proc/self/mountinfo).
struct MountEntry {
    unsigned long long id = 0;
    dev_t device = 0;      // "major:minor"
    QByteArray mountPoint; // as this process sees it, escapes undone
};

QList<MountEntry> mountTable();
// The devices of every mounted file system.
QSet<dev_t> mountedDevices(const QList<MountEntry>& table);
// The mounts whose mount point lies strictly below `folder` (a path without a final "/").
QList<MountEntry> mountsBelow(const QList<MountEntry>& table, const QByteArray& folder);

// The device the mount table names for the file system holding path. It differs from the
// path's st_dev on btrfs, whose subvolumes each report a device of their own; only this one
// can be looked for in mountedDevices(). Falls back to st_dev where the table has no answer.
dev_t mountDeviceOf(const QByteArray& path, dev_t statDevice);

} // namespace vorn::daemon
