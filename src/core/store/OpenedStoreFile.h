#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vorn::store {

// A store file opened once, for a process that must act on exactly the file it checked. The
// name is first only looked up (O_PATH), without following a link: only a regular file, of the
// owner required when one is, is then opened for real, through that very lookup, so nothing
// else is ever opened (a device's open can act on it, a FIFO's can wait) and an open for writing
// never reaches a file of anyone else's (nor makes a program busy that is being started). A
// set-uid process opens it with the rights of the user who started it.
//
// A store opened on it (StoreOptions::openedFile) has every SQLite connection use this open
// file, never its path again, so that whatever is renamed over the path afterwards is never
// read or written. The rollback journal beside it is opened the same way, without following a
// link, and only when it is a regular file of this process (which has just made it) or, unless
// this process is root, of the store's owner.
//
// POSIX locks belong to the process and the file: closing any descriptor of the file drops every
// lock the process holds on it. This object must therefore outlive every connection using it,
// which a store holding it in its options does.
class OpenedStoreFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Fails with ENOENT for a missing file, ELOOP for a link, EINVAL for any other kind of file,
    // EPERM for a file of another owner than `requiredOwner`, and EINVAL for a path that isn't
    // absolute or holds a NUL.
    static Result<std::shared_ptr<const OpenedStoreFile>>
    open(const QString& path, Access access, std::optional<uid_t> requiredOwner = std::nullopt);

    const QString& path() const { return path_; }
    uid_t owner() const { return owner_; }
    gid_t group() const { return group_; }
    int descriptor() const { return fd_.get(); }
    bool isWritable() const { return access_ == Access::ReadWrite; }

    // The URI an SQLite connection opens (with SQLITE_OPEN_URI, through the VFS of
    // openedFileVfsName) to reach this open file.
    QByteArray sqliteUri() const;

private:
    OpenedStoreFile() = default;
    QString path_;
    UniqueFd fd_;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    Access access_ = Access::ReadOnly;
};

} // namespace vorn::store
