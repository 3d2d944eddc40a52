#include "daemon/fsevents/HandleResolver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

void HandleResolver::addFileSystem(std::uint64_t fsid, const QByteArray& folderOnIt) {
    std::lock_guard guard(lock_);
    QList<QByteArray>& folders = folders_[fsid];
    if (!folders.contains(folderOnIt)) folders.append(folderOnIt);
}

void HandleResolver::removeFileSystem(std::uint64_t fsid) {
    std::lock_guard guard(lock_);
    folders_.remove(fsid);
    if (auto it = open_.find(fsid); it != open_.end()) {
        ::close(*it);
        open_.erase(it);
    }
}

void HandleResolver::clear() {
    releaseOpenFolders();
    std::lock_guard guard(lock_);
    folders_.clear();
}

void HandleResolver::releaseOpenFolders() {
    std::lock_guard guard(lock_);
    for (int fd : std::as_const(open_))
        ::close(fd);
    open_.clear();
}

int HandleResolver::openFolderOn(std::uint64_t fsid) {
    std::lock_guard guard(lock_);
    if (auto it = open_.constFind(fsid); it != open_.constEnd()) return *it;
    auto folders = folders_.constFind(fsid);
    if (folders == folders_.constEnd()) return -1;
    for (const QByteArray& folder : *folders) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            open_.insert(fsid, fd);
            return fd;
        }
    }
    return -1;
}

HandleResolver::Outcome HandleResolver::resolve(const FanotifyFolderEntry& entry,
                                                QByteArray& path) {
    const int mountFd = openFolderOn(entry.fsid);
    if (mountFd < 0) return Outcome::Unknown;
    // The handle is copied so that it is aligned as struct file_handle wants.
    alignas(struct file_handle) char handle[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    if (static_cast<std::size_t>(entry.handle.size()) > sizeof handle) return Outcome::Failed;
    std::memcpy(handle, entry.handle.data(), entry.handle.size());
    const int folder = ::open_by_handle_at(mountFd, reinterpret_cast<struct file_handle*>(handle),
                                           O_PATH | O_CLOEXEC);
    if (folder < 0) return errno == ESTALE || errno == ENOENT ? Outcome::Gone : Outcome::Failed;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    path.resize(4096);
    const ssize_t length = ::readlink(link, path.data(), path.size());
    const int savedErrno = errno;
    struct stat st;
    const bool deleted = ::fstat(folder, &st) == 0 && st.st_nlink == 0;
    ::close(folder);
    if (length <= 0 || length >= path.size()) {
        errno = savedErrno;
        return Outcome::Failed;
    }
    path.resize(length);
    // Deleted after it was opened, or no longer reachable from this process's root.
    if (deleted || !path.startsWith('/')) return Outcome::Gone;
    if (entry.name != QByteArrayView(".")) {
        if (path.size() > 1) path.append('/');
        path.append(entry.name.data(), entry.name.size());
    }
    return Outcome::Resolved;
}

} // namespace vorn::daemon
