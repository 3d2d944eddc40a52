#pragma once

#include "core/util/Result.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace vorn::daemon {

// A folder as fanotify names it: the file system's id and the folder's file handle (the
// handle_bytes / handle_type header and the handle's bytes), plus the entry's name in it.
struct FanotifyFolderEntry {
    std::uint64_t fsid = 0;
    QByteArrayView handle; // a whole struct file_handle, valid while the buffer lives
    QByteArrayView name;   // "." when the event is about the folder itself
    bool present = false;
};

// One fanotify record, its info records taken apart.
struct FanotifyRecord {
    std::uint64_t mask = 0;
    pid_t pid = 0;
    FanotifyFolderEntry entry;    // the changed entry; for a rename its old place
    FanotifyFolderEntry newEntry; // a rename's new place
};

// Walks the records of one read from a fanotify group that reports folder handles and names.
// Every length is checked against the bytes left; nothing is read past them. A record that
// doesn't fit, or an info record whose lengths don't agree with it, is an error (the caller
// resets, since events were lost): the records before it have been handed over already.
// Info records of other kinds are skipped by their length.
Status forEachFanotifyRecord(QByteArrayView buffer,
                             const std::function<void(const FanotifyRecord&)>& handle);

} // namespace vorn::daemon
