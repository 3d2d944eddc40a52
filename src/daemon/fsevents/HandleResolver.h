#pragma once

#include "daemon/fsevents/FanotifyRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <mutex>

namespace vorn::daemon {

// Turns fanotify's folder handles back into paths. Each marked file system is known by its
// fsid and by folders on it (the roots that were marked), one of which is opened when a handle
// must be resolved. Those descriptors are closed after every batch, so that the daemon never
// keeps a file system from being unmounted.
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

    // The absolute path of the entry (the folder's path and the name, or the folder alone
    // for "."), as bytes.
    Outcome resolve(const FanotifyFolderEntry& entry, QByteArray& path);
    // Closes the descriptors opened for resolving.
    void releaseOpenFolders();

private:
    int openFolderOn(std::uint64_t fsid);

    std::mutex lock_;
    QHash<std::uint64_t, QList<QByteArray>> folders_;
    QHash<std::uint64_t, int> open_;
};

} // namespace vorn::daemon
