#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QString>

#include <sys/types.h>
#include <utility>

namespace vorn::daemon {

// A monitor-data store file as the daemon made or checked it, held open. Holding the file open
// keeps its identity (device and inode) from being reused, so the daemon can tell whether its
// path still names it (a store deleted when its monitoring stopped is never written again),
// and copies this very file through the descriptor, never whatever the path names now.
class StoreFile {
public:
    // Makes a new, empty file with mode 0600; fails when anything of that name exists (a
    // symbolic link included, even one to nowhere).
    static Result<StoreFile> create(const QString& path);
    // An existing file, reached without following a symbolic link: refused unless it is a
    // regular file with a single link (nothing another file's owner could have linked here)
    // owned by the expected user or by root (a file the daemon made and has not handed over).
    static Result<StoreFile> openExisting(const QString& path, uid_t expectedOwner);

    StoreFile() = default;

    // Whether the path still names this file (false when it is gone or was replaced).
    bool isAt(const QString& path) const;

    // Open for reading.
    int descriptor() const { return fd_.get(); }

private:
    StoreFile(UniqueFd fd, dev_t device, ino_t inode)
        : fd_(std::move(fd)), device_(device), inode_(inode) {}
    // Takes over a descriptor just opened (or the failure to open it).
    static Result<StoreFile> adopt(UniqueFd fd, const QString& path, bool checkPlain,
                                   uid_t expectedOwner = 0);
    UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace vorn::daemon
