#include "core/store/OpenedFileVfs.h"

#include "core/util/InternalError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::store {

namespace {

constexpr const char* kVfsName = "vorn-opened-file";

// Set by this VFS around Unix's own opening of a file, on the thread doing it: the descriptor to
// hand out for the main file, or the owner a journal must have.
thread_local int tMainFile = -1;
thread_local std::optional<uid_t> tJournalOwner;

using OpenCall = int (*)(const char*, int, int);
using StatCall = int (*)(const char*, struct stat*);
OpenCall gSystemOpen = nullptr;
StatCall gSystemStat = nullptr;

// Replaces the stat call of Unix's VFS: while the main file is opened, what the name leads to is
// that file (Unix's VFS looks by the name for a descriptor of the same file it may reuse).
int statForStore(const char* path, struct stat* status) {
    if (tMainFile >= 0) return ::fstat(tMainFile, status);
    return gSystemStat(path, status);
}

// Replaces the open call of Unix's VFS; with nothing set by this VFS it is the plain call.
int openForStore(const char* path, int flags, int mode) {
    if (tMainFile >= 0) return ::fcntl(tMainFile, F_DUPFD_CLOEXEC, 3);
    if (!tJournalOwner) return gSystemOpen(path, flags, mode);
    const int fd = gSystemOpen(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return fd;
    // Root takes only a journal it wrote: rolling one back deletes the super-journal it names,
    // whatever file that is, so anyone else's journal, the store owner's too, would have root
    // delete a file of their choosing. Another process rolls back its store owner's journal.
    struct stat status {};
    const uid_t self = ::geteuid();
    const bool fits = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_nlink == 1 &&
                      (status.st_uid == self || (self != 0 && status.st_uid == *tJournalOwner));
    if (!fits) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

sqlite3_vfs* unixVfs(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

std::optional<long long> uriNumber(const char* databaseName, const char* key) {
    const char* text = databaseName ? sqlite3_uri_parameter(databaseName, key) : nullptr;
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0) return std::nullopt;
    return value;
}

int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* unix = unixVfs(vfs);
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        const std::optional<long long> fd = uriNumber(name, "vorn_fd");
        if (!fd) return SQLITE_CANTOPEN;
        tMainFile = int(*fd);
        const int rc = unix->xOpen(unix, name, file, flags, outFlags);
        tMainFile = -1;
        return rc;
    }
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL)) {
        const std::optional<long long> owner =
            uriNumber(sqlite3_filename_database(name), "vorn_owner");
        if (!owner) return SQLITE_CANTOPEN;
        tJournalOwner = uid_t(*owner);
        const int rc = unix->xOpen(unix, name, file, flags, outFlags);
        tJournalOwner.reset();
        return rc;
    }
    return unix->xOpen(unix, name, file, flags, outFlags);
}

// The name as given: resolving a link someone renamed over the store would put its journal
// beside another file.
int fullPathname(sqlite3_vfs*, const char* name, int outSize, char* out) {
    const size_t length = std::strlen(name);
    if (name[0] != '/' || length + 1 > size_t(outSize)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

sqlite3_vfs* registerVfs() {
    sqlite3_initialize();
    sqlite3_vfs* unix = sqlite3_vfs_find("unix");
    if (!unix || unix->iVersion < 3 || !unix->xSetSystemCall)
        throw InternalErrorException("SQLite has no Unix VFS whose calls can be replaced");
    static sqlite3_vfs vfs = *unix;
    vfs.pNext = nullptr;
    vfs.zName = kVfsName;
    vfs.pAppData = unix;
    vfs.xOpen = openFile;
    vfs.xFullPathname = fullPathname;
    gSystemOpen = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
    gSystemStat = reinterpret_cast<StatCall>(unix->xGetSystemCall(unix, "stat"));
    if (!gSystemOpen || !gSystemStat ||
        unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(openForStore)) !=
            SQLITE_OK ||
        unix->xSetSystemCall(unix, "stat", reinterpret_cast<sqlite3_syscall_ptr>(statForStore)) !=
            SQLITE_OK ||
        sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
        throw InternalErrorException("The VFS for opened store files can't be registered");
    return &vfs;
}

} // namespace

const char* openedFileVfsName() {
    static const sqlite3_vfs* registered = registerVfs();
    return registered->zName;
}

} // namespace vorn::store
