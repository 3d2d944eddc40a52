/*
 * Turns a folder handle into the paths it has through each known mount of its file system.
 * addFileSystem records mounts by fsid; resolve opens the handle through each of them and reads
 * the path from /proc/self/fd. The mount folders it opens are kept for the next lookups until
 * releaseOpenFolders closes them. Everything shared is guarded by lock_, and failures leave their
 * cause in errno for the caller.
 */
#include "daemon/fsevents/HandleResolver.h"

#include "daemon/fsevents/MountDevices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

bool mountIdOf(int dirFd, const char* path, int flags, unsigned long long& id) {
    struct statx info {};
    // statx can succeed without filling in the mount id, as on kernels that don't know it; only
    // stx_mask tells.
    if (::statx(dirFd, path, flags, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID))
        return false;
    id = info.stx_mnt_id;
    return true;
}

// Whether path lies at or below the folder.
bool atOrBelow(const QByteArray& path, const QByteArray& folder) {
    if (folder == "/") return path.startsWith('/');
    // The character after the folder's name must be a slash: "/data/x" is below "/data", "/data2"
    // is not, though it starts the same.
    return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

bool HandleResolver::addFileSystem(std::uint64_t fsid, const QByteArray& folderOnIt) {
    Mount mount;
    if (!mountIdOf(AT_FDCWD, folderOnIt.constData(), 0, mount.id)) return false;
    // The id is looked up in the table because the folder may lie deep inside the mount. No match
    // means it was unmounted between the two looks.
    for (const MountEntry& entry : mountTable())
        if (entry.id == mount.id) mount.mountPoint = entry.mountPoint;
    if (mount.mountPoint.isEmpty()) return false;
    std::lock_guard guard(lock_);
    QList<Mount>& mounts = mounts_[fsid];
    for (Mount& known : mounts) {
        if (known.id != mount.id) continue;
        // Another folder on a known mount is kept as one more way for openMount to reach it.
        // Another mount of the same file system gets an entry, and so a path, of its own.
        if (!known.folders.contains(folderOnIt)) known.folders.append(folderOnIt);
        return true;
    }
    mount.folders.append(folderOnIt);
    mounts.append(mount);
    return true;
}

void HandleResolver::removeFileSystem(std::uint64_t fsid) {
    std::lock_guard guard(lock_);
    for (Mount& mount : mounts_[fsid])
        if (mount.fd >= 0) ::close(mount.fd);
    mounts_.remove(fsid);
}

void HandleResolver::clear() {
    // Takes lock_ itself, so it must run before the guard below.
    releaseOpenFolders();
    std::lock_guard guard(lock_);
    mounts_.clear();
}

void HandleResolver::releaseOpenFolders() {
    std::lock_guard guard(lock_);
    for (QList<Mount>& mounts : mounts_)
        for (Mount& mount : mounts)
            if (mount.fd >= 0) ::close(std::exchange(mount.fd, -1));
}

int HandleResolver::openMount(Mount& mount) {
    // Kept open from an earlier lookup; its mount id was checked then.
    if (mount.fd >= 0) return mount.fd;
    const auto open = [&](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        // Unmounted since, or something else mounted on its way: not this mount's view.
        unsigned long long id = 0;
        if (!mountIdOf(fd, "", AT_EMPTY_PATH, id) || id != mount.id) {
            ::close(fd);
            // Set after the close, which could overwrite it; resolve reads it when no way in is
            // left.
            errno = ENODEV;
            return false;
        }
        mount.fd = fd;
        return true;
    };
    if (open(mount.mountPoint)) return mount.fd;
    for (const QByteArray& folder : std::as_const(mount.folders))
        if (open(folder)) return mount.fd;
    return -1;
}

HandleResolver::Outcome HandleResolver::resolve(const FanotifyFolderEntry& folder,
                                                QList<QByteArray>& paths) {
    paths.clear();
    std::lock_guard guard(lock_);
    const auto found = mounts_.find(folder.fsid);
    if (found == mounts_.end() || found->isEmpty()) return Outcome::Unknown;
    // The handle is copied so that it is aligned as struct file_handle wants.
    alignas(struct file_handle) char handle[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    // The buffer holds the 8-byte header and at most 128 handle bytes, 136 in all; a longer handle
    // would be copied past its end.
    if (static_cast<std::size_t>(folder.handle.size()) > sizeof handle) return Outcome::Failed;
    std::memcpy(handle, folder.handle.data(), folder.handle.size());
    bool resolved = false;
    bool unreachable = false;
    int whyUnreachable = 0;
    for (Mount& mount : *found) {
        // Added before anything can fail, so that each mount skipped with continue still has its
        // empty place in the list.
        QByteArray& path = paths.emplace_back();
        const int mountFd = openMount(mount);
        if (mountFd < 0) {
            unreachable = true;
            whyUnreachable = errno;
            continue;
        }
        const int opened = ::open_by_handle_at(
            mountFd, reinterpret_cast<struct file_handle*>(handle), O_PATH | O_CLOEXEC);
        if (opened < 0) {
            // The handle belongs to the file system, not to one mount: stale through one, it is
            // stale through all, and the other mounts needn't be tried.
            if (errno == ESTALE || errno == ENOENT) return Outcome::Gone;
            return errno == ENOMEM ? Outcome::Busy : Outcome::Failed;
        }
        char link[32];
        // The 14 characters of "/proc/self/fd/", at most 11 for the number and the closing zero
        // make 26, within the 32.
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", opened);
        path.resize(4096);
        const ssize_t length = ::readlink(link, path.data(), path.size());
        const int savedErrno = errno;
        struct stat st;
        // The kernel adds " (deleted)" to the link text of a removed folder, which would pass for
        // part of its name; the link count tells the two apart.
        const bool deleted = ::fstat(opened, &st) == 0 && st.st_nlink == 0;
        ::close(opened);
        // readlink cuts a long path without an error, so a completely filled buffer can't be told
        // from a cut one and counts as failed.
        if (length <= 0 || length >= path.size()) {
            errno = savedErrno;
            return Outcome::Failed;
        }
        path.resize(length);
        // Deleted after it was opened.
        if (deleted) return Outcome::Gone;
        // Not reachable through this mount (a bind mount of another part of the volume), or
        // not from this process's root.
        if (!atOrBelow(path, mount.mountPoint)) {
            path.clear();
            continue;
        }
        resolved = true;
    }
    if (resolved) return Outcome::Resolved;
    // The folder may well be there, seen through a mount that can't be reached now.
    if (unreachable) {
        // The lookups through later mounts may have changed errno since.
        errno = whyUnreachable;
        return Outcome::Failed;
    }
    return Outcome::Gone;
}

} // namespace vorn::daemon
