#pragma once

#include "daemon/fsevents/FanotifyRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <mutex>

namespace vorn::daemon {

// Turns fanotify's folder handles back into paths. A marked file system is known by its fsid
// and by one folder on each of its mounts that holds a watched root (a volume may be reached
// through several bind mounts), opened when a handle must be resolved. A handle is resolved
// through every such mount: the changed folder belongs to each root that contains it, whatever
// mount the root is reached through. The descriptors are closed after every batch, so that
// the daemon never keeps a file system from being unmounted.
class HandleResolver {
public:
    enum class Outcome {
        Resolved,
        Gone,    // the folder no longer exists (deleted meanwhile): nothing to record
        Unknown, // a file system this resolver doesn't know
        Failed,
    };

    void addFileSystem(std::uint64_t fsid, const QByteArray& folderOnIt);
    void removeFileSystem(std::uint64_t fsid);
    void clear();

    // The folder's absolute path as seen through each mount of its file system (empty for a
    // mount it can't be reached through), as bytes; Resolved when one at least was found.
    Outcome resolve(const FanotifyFolderEntry& folder, QList<QByteArray>& paths);
    // Closes the descriptors opened for resolving.
    void releaseOpenFolders();

private:
    struct Mount {
        unsigned long long id = 0;
        QByteArray mountPoint;
        QByteArray folder; // a folder on the file system reached through this mount
        int fd = -1;       // open while a batch is resolved
    };

    // The descriptor of the mount's folder, opened when needed; -1 when it can't be (or
    // is on another mount now).
    static int openMount(Mount& mount);

    std::mutex lock_;
    QHash<std::uint64_t, QList<Mount>> mounts_;
};

} // namespace vorn::daemon
