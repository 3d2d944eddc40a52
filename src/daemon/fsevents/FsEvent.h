#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vorn::daemon {

// The kinds of change the monitor records, whatever the kernel source reports.
enum class FsEventType : int {
    Created = 0,
    Deleted = 1,
    StatusChanged = 2,
    Renamed = 3, // path is the old place, secondPath the new one
    Modified = 4,
    FolderCreated = 7,
    Dropped = 999, // the kernel lost events: every root must start over
};

// One change to the file system as the monitor handles it: what happened, which process did
// it, and the absolute paths (as stored text: see core/util/NameBytes.h).
struct FsEvent {
    FsEventType type = FsEventType::Created;
    pid_t pid = 0;
    QString path;
    QString secondPath;
};

// Everything below a mount point changed as a whole (a volume mounted or unmounted there, or
// one whose changes go unseen): the next run lists it in full.
FsEvent changedBelowMountPoint(const QByteArray& mountPoint);

} // namespace vorn::daemon
