#include "core/fs/ItemAttributes.h"

#include "core/fs/SetIdBits.h"
#include "core/fs/XattrErrors.h"
#include "core/fs/XattrNames.h"
#include "core/fs/Xattrs.h"
#include "core/util/InternalError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::fs {

namespace {
const QString kCatalogWriteLoc = QStringLiteral("2F2196D1-B334-457B-B6EF-B36D69A58F2D");
const QString kAclWriteLoc = QStringLiteral("B91E83F9-417D-4614-A730-1D9A70B610EA");
const QString kOwnershipLoc = QStringLiteral("62F75053-DA54-4115-8110-17A98BF6F418");
const QString kFinalWriteLoc = QStringLiteral("900FF0BB-EB83-4C63-8BB9-8C3392D39EE7");

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;
} // namespace

// The object being written: a descriptor when there is one, else its path; and how it was
// before anything was written, so that nothing needless is done and what was opened up for
// the write can be put back.
struct ApplyTarget {
    FsObject object;
    const char* reportPath = nullptr;
    struct statx before {};
    int openErrno = EBADF; // why there is no descriptor

    ~ApplyTarget() {
        if (ownedFd >= 0) close(ownedFd);
    }
    int ownedFd = -1;

    bool isLink() const { return S_ISLNK(before.stx_mode); }
    bool isFolder() const { return S_ISDIR(before.stx_mode); }
    bool takesUserXattrs() const { return S_ISREG(before.stx_mode) || S_ISDIR(before.stx_mode); }

    int chmod(uint32_t mode) const {
        return object.fd >= 0 ? fchmod(object.fd, mode)
                              : fchmodat(AT_FDCWD, object.path, mode, AT_SYMLINK_NOFOLLOW);
    }
    int chown(uint32_t uid, uint32_t gid) const {
        return object.fd >= 0 ? fchown(object.fd, uid, gid) : lchown(object.path, uid, gid);
    }
    int setTimes(const timespec times[2]) const {
        return object.fd >= 0 ? futimens(object.fd, times)
                              : utimensat(AT_FDCWD, object.path, times, AT_SYMLINK_NOFOLLOW);
    }
    // The flags word can only be had through a descriptor.
    int getFlags(int& flags) const {
        if (object.fd < 0) return errno = openErrno, -1;
        return ioctl(object.fd, FS_IOC_GETFLAGS, &flags);
    }
    int setFlags(int flags) const {
        if (object.fd < 0) return errno = openErrno, -1;
        return ioctl(object.fd, FS_IOC_SETFLAGS, &flags);
    }
    int stat(struct statx& st) const {
        return object.fd >= 0 ? statx(object.fd, "", AT_EMPTY_PATH, kStatxMask, &st)
                              : statx(AT_FDCWD, object.path, AT_SYMLINK_NOFOLLOW, kStatxMask, &st);
    }
    // The carried flags the object has: statx reports them on most file systems.
    uint32_t flagsBefore() const {
        if ((before.stx_attributes_mask & kCarriedFileFlags) == kCarriedFileFlags)
            return uint32_t(before.stx_attributes) & kCarriedFileFlags;
        int flags = 0;
        return getFlags(flags) == 0 ? uint32_t(flags) & kCarriedFileFlags : 0;
    }
};

Status ItemAttributes::applyTo(const char* path, const AttributeSwitches& switches) const {
    VORN_ASSERT(path && *path, "ItemAttributes: applying to an empty path");
    ApplyTarget target;
    target.object.path = target.reportPath = path;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &target.before) !=
        0)
        return Error::fromErrno(kCatalogWriteLoc).with(QStringLiteral("path"), pathForReport(path));
    // Files and folders are written through a descriptor: one lookup, no link ever followed.
    // Devices are never opened (opening one can act on it).
    if (target.takesUserXattrs()) {
        target.ownedFd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (target.ownedFd >= 0)
            target.object.fd = target.ownedFd;
        else
            target.openErrno = errno;
    }
    return applyToTarget(target, switches);
}

Status ItemAttributes::applyToDescriptor(int fd, const char* pathForReports,
                                         const AttributeSwitches& switches) const {
    VORN_ASSERT(fd >= 0, "ItemAttributes: applying to no descriptor");
    ApplyTarget target;
    target.object = FsObject{fd, pathForReports};
    target.reportPath = pathForReports;
    if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &target.before) != 0)
        return Error::fromErrno(kCatalogWriteLoc)
            .with(QStringLiteral("path"), pathForReport(pathForReports));
    return applyToTarget(target, switches);
}

Status ItemAttributes::applyToNewFile(int fd, const char* pathForReports, const NewFileState& state,
                                      const AttributeSwitches& switches) const {
    VORN_ASSERT(fd >= 0, "ItemAttributes: applying to no descriptor");
    ApplyTarget target;
    target.object = FsObject{fd, pathForReports};
    target.reportPath = pathForReports;
    target.before.stx_mode = uint16_t(state.mode);
    target.before.stx_uid = state.uid;
    target.before.stx_gid = state.gid;
    // A new file has none of the carried flags.
    target.before.stx_attributes_mask = kCarriedFileFlags;
    return applyToTarget(target, switches);
}

Status ItemAttributes::applyToTarget(ApplyTarget& t, const AttributeSwitches& switches) const {
    const QString pathKey = QStringLiteral("path");
    const uint32_t modeBefore = t.before.stx_mode;
    const uint32_t flagsBefore = t.flagsBefore();
    const bool noModeOrFlags = t.isLink() || S_ISLNK(mode_);
    // A file system that can't hold modes isn't asked to change one.
    const bool setsMode = !noModeOrFlags && !switches.dontSetModes;
    const bool writesModDate = kind_ != ItemKind::Folder || isPackage();

    // What was opened up for the write is put back when the write fails.
    bool modeOpened = false;
    int lockedFlagsWord = -1;
    const auto fail = [&](Error error) -> Status {
        if (lockedFlagsWord >= 0) t.setFlags(lockedFlagsWord);
        if (modeOpened) t.chmod(modeBefore & 07777);
        return error;
    };
    const auto catalogError = [&](const QString& loc) {
        return Error::fromErrno(loc).with(pathKey, pathForReport(t.reportPath));
    };

    // The owner must be able to write the attributes (root can anyway); never as a program that
    // runs as its owner before that owner is settled.
    if (setsMode && (modeBefore & 0600) != 0600 && geteuid() != 0)
        modeOpened = t.chmod((mode_ | 0600) & 01777) == 0;

    // Catalog information first, after unlocking: Finder information, creation date, dates.
    if (flagsBefore & kLockingFileFlags) {
        int word = 0;
        if (t.getFlags(word) != 0 || t.setFlags(word & ~int(kLockingFileFlags)) != 0)
            return fail(catalogError(kCatalogWriteLoc));
        lockedFlagsWord = word;
    }
    if (t.takesUserXattrs()) {
        // Finder information the file system refuses is no failure.
        if (!switches.excludeFinderInfoXattr && catalog_.finderInfo.isPresent())
            xattrio::writeValue(t.object, xattrName::kFinderInfo.data(),
                                catalog_.finderInfo.view());
        const UTCDateTime created = catalog_.createDate.toUTCDateTime();
        if (!created.isZero()) {
            // Linux can't set a birth time; this attribute stands for it.
            const auto bytes = created.toBytes();
            if (xattrio::writeValue(t.object, xattrName::kCreationDate.data(),
                                    std::string_view(bytes.data(), bytes.size())) != 0 &&
                errno != ENOTSUP)
                return fail(catalogError(kCatalogWriteLoc));
        }
    }
    timespec times[2];
    times[0] =
        catalog_.accessDate.isZero() ? timespec{0, UTIME_OMIT} : catalog_.accessDate.toTimespec();
    times[1] = writesModDate && !catalog_.contentModDate.isZero()
                   ? catalog_.contentModDate.toTimespec()
                   : timespec{0, UTIME_OMIT};
    if ((times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) &&
        t.setTimes(times) != 0 && errno != ENOTSUP)
        return fail(catalogError(kCatalogWriteLoc));

    if (!switches.ignoreXattrs && !xattrs_.isEmpty()) {
        Status written = writeXattrs(t.object, xattrs_, switches, t.takesUserXattrs());
        if (!written) return fail(written.error());
    }

    bool aclWritten = false;
    if (!switches.dontWriteACLs && !t.isLink()) {
        const auto writeAcl = [&](Acl::Kind kind, const Acl& acl) -> Status {
            if (Acl::write(t.object, kind, acl) == 0)
                aclWritten = true;
            else if (errno != ENOTSUP)
                return catalogError(kAclWriteLoc);
            return {};
        };
        if (accessAcl_)
            if (Status s = writeAcl(Acl::Kind::Access, accessAcl_); !s) return fail(s.error());
        if (defaultAcl_ && t.isFolder())
            if (Status s = writeAcl(Acl::Kind::Default, defaultAcl_); !s) return fail(s.error());
    }

    // Owner, mode and flags: each failure is remembered and forgiven below when the value is
    // in place anyway. Calls that would change nothing are not made.
    bool chownOk = true, chmodOk = true, chflagsOk = true;
    int chownErrno = 0, chmodErrno = 0, chflagsErrno = 0;
    bool chowned = false;
    if (!switches.dontSetOwners && (t.before.stx_uid != uid_ || t.before.stx_gid != gid_)) {
        chowned = t.chown(uid_, gid_) == 0;
        if (!chowned) chownOk = false, chownErrno = errno;
    }
    const uint32_t nonLockingFlags = flags_ & ~kLockingFileFlags;
    const uint32_t mode = modeForCopyOwners(mode_, uid_, gid_, chowned ? uid_ : t.before.stx_uid,
                                            chowned ? gid_ : t.before.stx_gid);
    if (!noModeOrFlags) {
        // Opening up, a list and a new owner (set-id bits) all move the mode.
        if (setsMode &&
            (modeOpened || aclWritten || chowned || (modeBefore & 07777) != (mode & 07777))) {
            if (t.chmod(mode & 07777) == 0)
                modeOpened = false;
            else
                chmodOk = false, chmodErrno = errno;
        }
        if ((flagsBefore & ~kLockingFileFlags) != nonLockingFlags) {
            int word = 0;
            if (t.getFlags(word) != 0 ||
                t.setFlags(int((uint32_t(word) & ~(kCarriedFileFlags & ~kLockingFileFlags)) |
                               nonLockingFlags)) != 0)
                chflagsOk = false, chflagsErrno = errno;
        }
    }
    const auto hardFailure = [](bool ok, int code) { return !ok && code != ENOTSUP; };
    if (hardFailure(chownOk, chownErrno) || hardFailure(chmodOk, chmodErrno) ||
        hardFailure(chflagsOk, chflagsErrno)) {
        struct statx now {};
        const bool statOk = t.stat(now) == 0;
        const int statErrno = statOk ? 0 : errno;
        const uint32_t flagsNow =
            uint32_t(now.stx_attributes) & kCarriedFileFlags & ~kLockingFileFlags;
        const bool ownersInPlace = statOk && now.stx_uid == uid_ && now.stx_gid == gid_;
        const bool modeInPlace = statOk && now.stx_mode == mode;
        const bool flagsInPlace = statOk && flagsNow == nonLockingFlags;
        if (!statOk || (hardFailure(chownOk, chownErrno) && !ownersInPlace) ||
            (hardFailure(chmodOk, chmodErrno) && !modeInPlace) ||
            (hardFailure(chflagsOk, chflagsErrno) && !flagsInPlace)) {
            const int code = !statOk                      ? statErrno
                             : !chownOk && !ownersInPlace ? chownErrno
                             : !chmodOk && !modeInPlace   ? chmodErrno
                                                          : chflagsErrno;
            Error error = Error::posix(code, kOwnershipLoc);
            error.with(pathKey, pathForReport(t.reportPath))
                .with(QStringLiteral("lchownSuccess"), chownOk)
                .with(QStringLiteral("lchownErrno"), chownErrno)
                .with(QStringLiteral("chmodSuccess"), chmodOk)
                .with(QStringLiteral("chmodErrno"), chmodErrno)
                .with(QStringLiteral("chflagsSuccess"), chflagsOk)
                .with(QStringLiteral("chflagsErrno"), chflagsErrno)
                .with(QStringLiteral("lstatSuccess"), statOk)
                .with(QStringLiteral("st_uid (actual)"), now.stx_uid)
                .with(QStringLiteral("st_uid (intended)"), uid_)
                .with(QStringLiteral("st_gid (actual)"), now.stx_gid)
                .with(QStringLiteral("st_gid (intended)"), gid_)
                .with(QStringLiteral("st_mode (actual)"), uint32_t(now.stx_mode))
                .with(QStringLiteral("st_mode (intended)"), mode)
                .with(QStringLiteral("st_flags (actual)"), flagsNow)
                .with(QStringLiteral("st_flags (intended)"), nonLockingFlags);
            return fail(error);
        }
    }

    // The lock comes last: nothing can be changed after it.
    const uint32_t locks = flags_ & kLockingFileFlags;
    if (locks && !noModeOrFlags) {
        int word = 0;
        if (t.getFlags(word) != 0 || t.setFlags(word | int(locks)) != 0)
            return fail(catalogError(kFinalWriteLoc));
    }
    return {};
}

} // namespace vorn::fs
