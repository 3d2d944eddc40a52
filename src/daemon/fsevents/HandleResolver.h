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
        Gone,    // the folder no longer exists (deleted meanwhile), or no mount of its file
                 // system shows it: nothing to record
        Unknown, // a file system this resolver doesn't know
        Failed,  // the handle can't be opened, or no mount it may lie on can be reached now
                 // (hidden by another mount, or unmounted meanwhile): the change can't be placed
        // The kernel can't answer now (ENOMEM). ext4 answers so for a deleted folder's handle
        // while the folder's inode number is being given to a new file (its inode cache calls
        // the new inode not there yet, which ext4 takes for a failed allocation): anyone making
        // and deleting files causes it, and it lasts until that file is made, tens of
        // milliseconds at most on a busy machine. Asked again after it, the kernel says Gone,
        // unless memory really is short.
        Busy,
    };

    // False when the folder's mount can't be found (unmounted meanwhile): no change on the file
    // system could be placed through it.
    bool addFileSystem(std::uint64_t fsid, const QByteArray& folderOnIt);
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
        QList<QByteArray> folders; // the roots marked through this mount
        int fd = -1;               // open while a batch is resolved
    };

    // A descriptor on the mount, opened when needed (its mount point, else a root marked
    // through it, any of which may be gone); -1 when none opens on this mount.
    static int openMount(Mount& mount);

    std::mutex lock_;
    QHash<std::uint64_t, QList<Mount>> mounts_;
};

} // namespace vorn::daemon
