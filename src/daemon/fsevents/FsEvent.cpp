/*
 * Turns a mount point into a Modified event whose pid stays 0 and second path empty.
 */
#include "daemon/fsevents/FsEvent.h"

#include "core/util/NameBytes.h"

namespace vorn::daemon {

FsEvent changedBelowMountPoint(const QByteArray& mountPoint) {
    FsEvent event;
    event.type = FsEventType::Modified;
    nameBytesToText(mountPoint, event.path);
    return event;
}

} // namespace vorn::daemon
