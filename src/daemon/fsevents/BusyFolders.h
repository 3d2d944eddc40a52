#pragma once

#include "daemon/fsevents/HandleResolver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <cstdint>
#include <functional>

namespace vorn::daemon {

// The changed folders whose handles the resolver found Busy, put aside until the kernel
// answers. Their changes are never recorded: a folder found gone left nothing to record, and
// any other answer leaves them unplaced. Used by one thread at a time.
class BusyFolders {
public:
    void add(std::uint64_t fsid, QByteArrayView handle);
    qsizetype size() const { return folders_.size(); }
    void clear() { folders_.clear(); }

    // Asks the resolver again about each folder: once, those still busy staying aside, or
    // (`wait`) again after pauses until each is answered (0.1 ms doubling up to 100 ms, 0.7 s
    // in all: a lack of memory that outlasts them leaves the folder unplaced). Calls
    // `notPlaced` with the file system and errno of each folder whose changes can't be placed.
    void settle(HandleResolver& resolver, bool wait,
                const std::function<void(std::uint64_t fsid, int error)>& notPlaced);

private:
    // The file system's id (8 bytes) and the handle, to the file system's id.
    QHash<QByteArray, std::uint64_t> folders_;
};

} // namespace vorn::daemon
