#pragma once

#include "daemon/fsevents/FsEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace vorn::daemon {

// Where the event reader hands what it learns.
class FsEventSink {
public:
    virtual ~FsEventSink() = default;
    virtual void handleEvent(const FsEvent& event) = 0;
    // Events may have been missed: every monitored root must start over.
    virtual void safetyReset(const QString& reason) = 0;
    // A marked file system was unmounted: its roots can no longer be watched.
    virtual void fileSystemGone(dev_t device) = 0;
    // A change on that file system couldn't be placed (its folder can't be found): the roots
    // on it start over. A root elsewhere that a mount of it lies below hears of it as a change
    // below that mount point.
    virtual void changeNotPlaced(dev_t device) = 0;
};

// The outcome of watching the file system of a root.
struct FileSystemMark {
    // False when changes on it can't all be seen here: a network or FUSE file system, a
    // mark the kernel refuses, or no event source at all.
    bool trusted = false;
    dev_t device = 0;
    QString reason; // why not, when not trusted
    // File systems mounted below the root are watched as its own is. Those that can't be
    // (network, FUSE, refused) by their mount points: what is below them changes unseen.
    QList<QByteArray> unwatchedBelow;
    // Mount points below watched roots where a file system was mounted or unmounted since the
    // mounts were last looked at: what is below them is another tree now.
    QList<QByteArray> changedMounts;
};

// Watches the file system that holds a root (called at every run start, before the root's
// new store is made).
class FileSystemMarks {
public:
    virtual ~FileSystemMarks() = default;
    virtual FileSystemMark markFileSystemOf(const QByteArray& rootPath) = 0;
    // Returns once every event the kernel had queued when it was called has been handed to the
    // sink (false when that can't be done in time: the caller can't trust what it hands on).
    // A source without a queue has nothing to wait for.
    virtual bool awaitQueuedEvents() { return true; }
};

} // namespace vorn::daemon
