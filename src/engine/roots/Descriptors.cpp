/*
 * Opens objects by relative path without leaving a base folder, and splits and joins such paths.
 * An open first refuses any ".." component, then asks the kernel through openat2, and falls back
 * to a walk by components when that call isn't available. Both ways report failures as errors
 * carrying the relative path. The path helpers work on text alone and never touch the file system.
 */
#include "engine/roots/Descriptors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
const QString kOpenBeneathLoc = QStringLiteral("6138FF6C-FAF4-4128-A58D-6CE72985C6F5");

// Tested before every openat2 call. A refusal by the kernel isn't stored here, so the next open
// tries the call again.
std::atomic<bool> openat2Refused{false};

Error openError(int code, std::string_view relative) {
    return Error::posix(code, kOpenBeneathLoc)
        .with(QStringLiteral("path"),
              QString::fromUtf8(relative.data(), qsizetype(relative.size())));
}

// Compares whole components: "a/../b" is refused, while "a..b" and "..." are ordinary names.
bool hasDotDot(std::string_view relative) {
    while (!relative.empty()) {
        const size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        if (part == "..") return true;
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return false;
}

// One component at a time, each opened without following a link.
Result<UniqueFd> walkBeneath(int baseFd, std::string_view relative, int flags) {
    // A duplicate, because the walk closes each folder as it moves on and the caller's descriptor
    // must stay open.
    UniqueFd current(fcntl(baseFd, F_DUPFD_CLOEXEC, 0));
    if (!current.isValid()) return openError(errno, relative);
    std::string component;
    std::string_view rest = relative;
    while (true) {
        const size_t slash = rest.find('/');
        component.assign(rest.substr(0, slash));
        const bool last = slash == std::string_view::npos;
        // Empty and "." components stay where they are, so "a//b" and "a/./b" both lead to "a/b".
        if (component.empty() || component == ".") {
            if (last) break;
            rest.remove_prefix(slash + 1);
            continue;
        }
        // Folders on the way are opened with O_PATH, which needs no read permission on them; only
        // the last component gets the caller's flags.
        const int stepFlags = last ? (flags | O_NOFOLLOW | O_CLOEXEC)
                                   : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        UniqueFd next(openat(current.get(), component.c_str(), stepFlags));
        if (!next.isValid()) {
            // O_PATH | O_NOFOLLOW opens a link itself; refuse it as openat2 would.
            return openError(errno, relative);
        }
        if (last) {
            // With O_PATH, O_NOFOLLOW yields a handle to the link instead of failing. A caller
            // that passed O_NOFOLLOW itself asked for that handle and gets it; for others it is an
            // error.
            if ((flags & O_PATH) && (flags & O_NOFOLLOW) == 0) {
                struct stat st;
                if (fstat(next.get(), &st) == 0 && S_ISLNK(st.st_mode))
                    return openError(ELOOP, relative);
            }
            return next;
        }
        current = std::move(next);
        rest.remove_prefix(slash + 1);
    }
    // Reached when the path ends in an empty or "." component, as "." or "a/" do. The folder
    // reached may be held by an O_PATH handle only, so it is opened again with the caller's flags.
    UniqueFd self(openat(current.get(), ".", flags | O_CLOEXEC));
    if (!self.isValid()) return openError(errno, relative);
    return self;
}
} // namespace

void setOpenat2Refused(bool refused) {
    openat2Refused = refused;
}

Result<UniqueFd> openBeneath(int baseFd, std::string_view relative, int flags) {
    // Checked ahead of both ways, so that they agree: openat2 alone would accept a ".." that stays
    // beneath the base.
    if (hasDotDot(relative)) return openError(EXDEV, relative);
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    if (!openat2Refused) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, baseFd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(int(fd));
        // ENOSYS is a kernel without the call, EPERM what a sandbox's filter may answer. Other
        // errors concern the path itself and are final.
        if (errno != ENOSYS && errno != EPERM) return openError(errno, relative);
    }
    return walkBeneath(baseFd, relative, flags);
}

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string descriptorPath(int fd, std::string_view name) {
    std::string path = descriptorPath(fd);
    path += '/';
    path += name;
    return path;
}

// "a/b/c" gives "a/b", and "c" gives "". The result views the caller's text and lives no longer
// than it.
std::string_view parentOfRelative(std::string_view relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

std::string_view lastComponent(std::string_view relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

std::string joinRelative(std::string_view base, std::string_view name) {
    std::string joined;
    joinRelative(base, name, joined);
    return joined;
}

void joinRelative(std::string_view base, std::string_view name, std::string& joined) {
    // `joined` is overwritten before `name` is read, so `name` must not point into it.
    joined.assign(base);
    if (!joined.empty()) joined += '/';
    joined += name;
}

} // namespace vorn::engine
