#include "core/fs/FileSystemCapabilities.h"

#include "core/fs/Acl.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vorn::fs {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The calls a file system answers this way doesn't do the thing at all.
bool unsupported(int code) {
    return code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS || code == ENOTTY;
}

// The date the probe gives its file: odd seconds and nanoseconds, so that every step a file
// system may keep dates in shows.
constexpr std::int64_t kProbeSeconds = 1'000'000'001;
constexpr std::int64_t kProbeNanoseconds = 123'456'789;

// The step that explains a date kept `off` nanoseconds from the one given.
std::int64_t stepFor(std::int64_t off) {
    static constexpr std::int64_t kSteps[] = {
        1, 100, 1'000, 10'000'000, kNanosecondsPerSecond, 2 * kNanosecondsPerSecond};
    for (const std::int64_t step : kSteps)
        if (off < step) return step;
    return 2 * kNanosecondsPerSecond;
}

} // namespace

std::optional<FileSystemCapabilities> FileSystemCapabilities::ofType(std::uint32_t type) {
    switch (type) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
        return FileSystemCapabilities{};
    case 0x4D44: // msdos, vfat: a mode and an owner for the whole volume, dates in 2 s steps
        return FileSystemCapabilities{false, false, false, false, false, 2 * kNanosecondsPerSecond};
    case 0x2011BAB0: // exfat: the same, dates in 10 ms steps
        return FileSystemCapabilities{false, false, false, false, false, 10'000'000};
    default:
        return std::nullopt;
    }
}

FileSystemCapabilities FileSystemCapabilities::probe(int fd) {
    FileSystemCapabilities held;
    struct stat before;
    if (fstat(fd, &before) != 0) return held;

    // Modes: some file systems refuse the call, others take it and change nothing.
    const mode_t wanted = (before.st_mode & 07777) == 0604 ? 0640 : 0604;
    struct stat now;
    held.modes = fchmod(fd, wanted) == 0 && fstat(fd, &now) == 0 && (now.st_mode & 07777) == wanted;

    // Owners: only a privileged process may give another; others may keep their own, which a
    // file system without owners refuses as well.
    const bool privileged = geteuid() == 0;
    const uid_t uid = privileged ? (before.st_uid == 1 ? 2 : 1) : before.st_uid;
    const gid_t gid = privileged ? (before.st_gid == 1 ? 2 : 1) : before.st_gid;
    held.owners = fchown(fd, uid, gid) == 0 &&
                  (!privileged || (fstat(fd, &now) == 0 && now.st_uid == uid && now.st_gid == gid));

    static constexpr char kProbeAttribute[] = "user.org.vorn.probe";
    held.xattrs = fsetxattr(fd, kProbeAttribute, "1", 1, 0) == 0 || !unsupported(errno);
    // Linux can't set a birth time: the attribute that stands for it must be kept.
    held.creationDates = held.xattrs;
    static const Acl minimal = Acl::fromText(QStringLiteral("user::rw-\ngroup::r--\nother::---\n"));
    held.acls =
        Acl::write(FsObject{fd, nullptr}, Acl::Kind::Access, minimal) == 0 || !unsupported(errno);

    const timespec times[2] = {{0, UTIME_OMIT}, {kProbeSeconds, kProbeNanoseconds}};
    if (futimens(fd, times) == 0 && fstat(fd, &now) == 0) {
        const std::int64_t given = kProbeSeconds * kNanosecondsPerSecond + kProbeNanoseconds;
        const std::int64_t kept =
            std::int64_t(now.st_mtim.tv_sec) * kNanosecondsPerSecond + now.st_mtim.tv_nsec;
        held.dateStepNs = stepFor(given > kept ? given - kept : kept - given);
    }
    return held;
}

FileSystemCapabilities FileSystemCapabilities::of(int folderFd, const std::string& probeName,
                                                  const std::string& movedName) {
    struct statfs system;
    if (fstatfs(folderFd, &system) != 0) return {};
    if (const std::optional<FileSystemCapabilities> known = ofType(std::uint32_t(system.f_type)))
        return *known;
    const int fd = openat(folderFd, probeName.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Nothing is learned where nothing may be written.
    if (fd < 0) return {};
    FileSystemCapabilities found = probe(fd);
    close(fd);
    found.renamesWithoutReplacing =
        renameat2(folderFd, probeName.c_str(), folderFd, movedName.c_str(), RENAME_NOREPLACE) == 0;
    unlinkat(folderFd, found.renamesWithoutReplacing ? movedName.c_str() : probeName.c_str(), 0);
    return found;
}

FileSystemCapabilities
FileSystemCapabilities::sharedWith(const FileSystemCapabilities& other) const {
    return {owners && other.owners,
            modes && other.modes,
            xattrs && other.xattrs,
            acls && other.acls,
            creationDates && other.creationDates,
            std::max(dateStepNs, other.dateStepNs),
            renamesWithoutReplacing && other.renamesWithoutReplacing};
}

AttributeSwitches FileSystemCapabilities::narrowed(AttributeSwitches switches) const {
    switches.dontSetOwners = switches.dontSetOwners || !owners;
    switches.dontSetModes = switches.dontSetModes || !modes;
    switches.ignoreXattrs = switches.ignoreXattrs || !xattrs;
    switches.dontWriteACLs = switches.dontWriteACLs || !acls;
    return switches;
}

std::uint64_t FileSystemCapabilities::dateSlopSeconds() const {
    // Dates are compared to the millisecond: a finer step never shows.
    if (dateStepNs <= 1'000'000) return 0;
    return std::uint64_t((dateStepNs + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond);
}

bool FileSystemCapabilities::sameDate(std::int64_t aSeconds, std::int64_t aNanoseconds,
                                      std::int64_t bSeconds, std::int64_t bNanoseconds) const {
    if (dateStepNs <= 1) return aSeconds == bSeconds && aNanoseconds == bNanoseconds;
    // Far apart in seconds: no step bridges it (and the nanoseconds below can't overflow).
    const std::int64_t stepSeconds = dateStepNs / kNanosecondsPerSecond + 1;
    if (aSeconds - bSeconds > stepSeconds || bSeconds - aSeconds > stepSeconds) return false;
    const std::int64_t off =
        (aSeconds - bSeconds) * kNanosecondsPerSecond + (aNanoseconds - bNanoseconds);
    return (off < 0 ? -off : off) < dateStepNs;
}

} // namespace vorn::fs
