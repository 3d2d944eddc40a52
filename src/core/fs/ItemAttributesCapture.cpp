#include "core/fs/ItemAttributes.h"

#include "core/fs/XattrErrors.h"
#include "core/fs/XattrIO.h"
#include "core/fs/XattrNames.h"
#include "core/util/InternalError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vorn::fs {

namespace {
const QString kStatLoc = QStringLiteral("EE7E854F-0580-4310-A185-015A0070A207");
const QString kCatalogLoc = QStringLiteral("3C02EF0E-C482-4BB6-B25F-41ADE211484F");
const QString kAclLoc = QStringLiteral("6B2399E6-6223-4E78-B245-98DE4AF73596");
const QString kPathKey = QStringLiteral("path");

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
static_assert(kImmutableFlag == FS_IMMUTABLE_FL && kImmutableFlag == STATX_ATTR_IMMUTABLE);
static_assert(kAppendFlag == FS_APPEND_FL && kAppendFlag == STATX_ATTR_APPEND);
static_assert(kNoDumpFlag == FS_NODUMP_FL && kNoDumpFlag == STATX_ATTR_NODUMP);

FileTime fileTime(const struct statx_timestamp& t) {
    return FileTime{t.tv_sec, t.tv_nsec};
}

ItemKind kindOf(uint32_t mode) {
    if (S_ISREG(mode)) return ItemKind::File;
    if (S_ISDIR(mode)) return ItemKind::Folder;
    if (S_ISLNK(mode)) return ItemKind::Link;
    return ItemKind::Special;
}

// The carried flags: statx reports them where the file system does; elsewhere they are asked
// of the object itself, which only regular files and folders can be opened for.
uint32_t carriedFlags(FsObject object, const struct statx& st) {
    if ((st.stx_attributes_mask & kCarriedFileFlags) == kCarriedFileFlags)
        return uint32_t(st.stx_attributes) & kCarriedFileFlags;
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode)) return 0;
    const int fd = openat(object.folderFd, object.path,
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    close(fd);
    return uint32_t(flags) & kCarriedFileFlags;
}

bool aclMissingIsFine(int code) {
    return code == ENOENT || code == ENOTSUP || code == EINVAL || code == ENODATA;
}

// Reading a user attribute needs read permission. An owner (not root) who took that from
// themselves gets it back for the moment of the read; the mode is always put back.
class ReadPermission {
public:
    ReadPermission(FsObject object, uint32_t uid, uint32_t mode)
        : object_(object), uid_(uid), mode_(mode) {}
    ~ReadPermission() {
        if (!openedPath_.empty())
            fchmodat(object_.folderFd, openedPath_.c_str(), mode_ & 07777, AT_SYMLINK_NOFOLLOW);
    }
    ReadPermission(const ReadPermission&) = delete;
    ReadPermission& operator=(const ReadPermission&) = delete;

    // After an EACCES: whether opening up is possible and done, so the read is worth again.
    bool openUp() {
        if (!openedPath_.empty() || (mode_ & 0400) || S_ISLNK(mode_)) return false;
        const uid_t euid = geteuid();
        if (euid == 0 || euid != uid_) return false;
        if (fchmodat(object_.folderFd, object_.path, (mode_ | 0400) & 07777, AT_SYMLINK_NOFOLLOW) !=
            0)
            return false;
        // Its own copy: the caller's path may be the snapshot's, reset on failure.
        openedPath_ = object_.path;
        return true;
    }

private:
    FsObject object_;
    uint32_t uid_;
    uint32_t mode_;
    std::string openedPath_;
};
} // namespace

Status ItemAttributes::capture(const char* path, const AttributeSwitches& switches) {
    VORN_ASSERT(path && *path,
                "Must provide path if FSRef not provided (16F83C17-4343-4B3A-8898-ABBFB87E1887)");
    return captureAt(AT_FDCWD, path, path, switches);
}

ItemAttributes::Probe ItemAttributes::probeAt(int folderFd, const char* name, Probed& probed) {
    probed.listSize = 0;
    probed.listError = 0;
    if (statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &probed.status) !=
        0) {
        probed.statusError = errno;
        return probed.outcome = errno == ENOENT ? Probe::Missing : Probe::Failed;
    }
    probed.statusError = 0;
    // One read of the name list tells which attributes, forks and lists the object has.
    ByteBuffer& names = ByteBuffer::forNames();
    probed.listSize = xattrio::listNames(FsObject{-1, name, folderFd}, names);
    if (probed.listSize < 0) {
        probed.listError = errno;
        return probed.outcome = Probe::Listed;
    }
    // Flags that the status doesn't report are asked of the object itself.
    if ((probed.status.stx_attributes_mask & kCarriedFileFlags) != kCarriedFileFlags)
        return probed.outcome = Probe::Listed;
    bool worthReading = false;
    bool processIsRoot = false;
    bool rootAsked = false;
    forEachXattrName(names.data(), size_t(probed.listSize), [&](std::string_view listed) {
        if (listed.starts_with("trusted.") && !rootAsked) {
            processIsRoot = geteuid() == 0;
            rootAsked = true;
        }
        if (xattrRole(listed, processIsRoot) != XattrRole::Never) worthReading = true;
    });
    if (worthReading) return probed.outcome = Probe::Listed;
    probed.listSize = 0;
    return probed.outcome = Probe::Plain;
}

Status ItemAttributes::captureAt(int folderFd, const char* name, const char* path,
                                 const AttributeSwitches& switches) {
    VORN_ASSERT(name && *name && path && *path,
                "Must provide path if FSRef not provided (16F83C17-4343-4B3A-8898-ABBFB87E1887)");
    Probed probed;
    (void)probeAt(folderFd, folderFd == AT_FDCWD ? path : name, probed);
    return captureProbed(probed, folderFd, name, path, switches);
}

Status ItemAttributes::captureProbed(const Probed& probed, int folderFd, const char* name,
                                     const char* path, const AttributeSwitches& switches) {
    VORN_ASSERT(name && *name && path && *path,
                "Must provide path if FSRef not provided (16F83C17-4343-4B3A-8898-ABBFB87E1887)");
    path_.assign(path);
    path = path_.c_str();
    const FsObject object{-1, folderFd == AT_FDCWD ? path : name, folderFd};
    kind_ = ItemKind::File;
    catalog_ = CatalogInfo();
    xattrs_.clear();
    xattrsCaptured_ = false;
    hasResourceFork_ = false;
    accessAcl_.reset();
    defaultAcl_.reset();
    isPackage_.reset();
    packageModDate_.reset();
    const auto fail = [this](Error error) -> Status {
        *this = ItemAttributes();
        return error;
    };

    if (probed.outcome == Probe::Missing || probed.outcome == Probe::Failed)
        return fail(Error::posix(probed.statusError, kStatLoc).with(kPathKey, pathForReport(path)));
    const struct statx& st = probed.status;
    device_ = makedev(st.stx_dev_major, st.stx_dev_minor);
    inode_ = st.stx_ino;
    links_ = st.stx_nlink;
    uid_ = st.stx_uid;
    gid_ = st.stx_gid;
    mode_ = st.stx_mode;
    kind_ = kindOf(st.stx_mode);
    flags_ = carriedFlags(object, st);
    catalog_.contentModDate = fileTime(st.stx_mtime);
    catalog_.attributeModDate = fileTime(st.stx_ctime);
    catalog_.accessDate = fileTime(st.stx_atime);
    if (st.stx_mask & STATX_BTIME) catalog_.createDate = fileTime(st.stx_btime);
    catalog_.dataLogicalSize = st.stx_size;
    catalog_.dataPhysicalSize = st.stx_blocks * 512;

    // Only the attributes, forks and lists that the name list holds are read.
    const ByteBuffer& names = ByteBuffer::forNames();
    ssize_t listSize = probed.listSize;
    if (listSize < 0) {
        if (probed.listError != ENOTSUP && kind_ != ItemKind::Special)
            return fail(xattrListError(path, probed.listError));
        listSize = 0;
    }
    xattrsCaptured_ = !switches.ignoreXattrs;

    ByteBuffer& value = ByteBuffer::forValues();
    ReadPermission permission(object, uid_, mode_);
    const auto readValue = [&](std::string_view name) {
        ssize_t n = xattrio::readValue(object, name.data(), value);
        if (n < 0 && errno == EACCES && permission.openUp())
            n = xattrio::readValue(object, name.data(), value);
        return n;
    };
    const auto valueView = [&](ssize_t n) { return std::string_view(value.data(), size_t(n)); };

    bool wantAccessAcl = false;
    bool wantDefaultAcl = false;
    std::optional<Error> failure;
    bool processIsRoot = false;
    bool rootAsked = false;
    forEachXattrName(names.data(), size_t(listSize), [&](std::string_view name) {
        if (failure) return;
        // trusted.* is listed to privileged processes only, so asking is rarely needed.
        if (name.starts_with("trusted.") && !rootAsked) {
            processIsRoot = geteuid() == 0;
            rootAsked = true;
        }
        switch (xattrRole(name, processIsRoot)) {
        case XattrRole::Never:
            return;
        case XattrRole::AccessAcl:
            wantAccessAcl = true;
            return;
        case XattrRole::DefaultAcl:
            wantDefaultAcl = kind_ == ItemKind::Folder;
            return;
        case XattrRole::ResourceFork: {
            ssize_t n = xattrio::valueSize(object, name.data());
            if (n < 0 && errno == EACCES && permission.openUp())
                n = xattrio::valueSize(object, name.data());
            if (n >= 0) {
                catalog_.rsrcLogicalSize = catalog_.rsrcPhysicalSize = uint64_t(n);
                hasResourceFork_ = true;
            } else if (errno != ENODATA)
                failure = xattrReadError(path, name, errno);
            return;
        }
        case XattrRole::FinderInfo: {
            if (switches.excludeFinderInfoXattr) return;
            const ssize_t n = readValue(name);
            if (n < 0) return; // Finder information that can't be read is left out
            if (FinderInfo::isWellFormed(valueView(n)))
                catalog_.finderInfo = FinderInfo::fromBytes(valueView(n));
            else if (!switches.ignoreXattrs)
                xattrs_.set(name, valueView(n));
            return;
        }
        case XattrRole::CreationDate: {
            const ssize_t n = readValue(name);
            if (n < 0) {
                if (errno != ENODATA)
                    failure =
                        Error::fromErrno(kCatalogLoc)
                            .with(kPathKey, pathForReport(path))
                            .with(QStringLiteral("attributeName"), QString::fromUtf8(name.data()));
                return;
            }
            if (const auto date = UTCDateTime::fromBytes(valueView(n)))
                catalog_.createDate = FileTime::fromUTCDateTime(*date);
            else if (!switches.ignoreXattrs)
                xattrs_.set(name, valueView(n));
            return;
        }
        case XattrRole::Plain: {
            if (switches.ignoreXattrs) return;
            const ssize_t n = readValue(name);
            if (n >= 0)
                xattrs_.set(name, valueView(n));
            else if (errno != ENODATA)
                failure = xattrReadError(path, name, errno);
            return;
        }
        }
    });
    if (failure) {
        // Special files go on without their attributes.
        if (kind_ != ItemKind::Special) return fail(*failure);
        xattrs_.clear();
    }

    // Links carry no lists on Linux, and the list calls by path would follow them.
    const auto readAcl = [&](Acl::Kind kind, Acl& slot) -> Status {
        slot = Acl::read(object, kind);
        if (slot.isNull() && !aclMissingIsFine(errno) && kind_ != ItemKind::Special)
            return Error::fromErrno(kAclLoc).with(kPathKey, pathForReport(path));
        return {};
    };
    if (kind_ != ItemKind::Link) {
        if (wantAccessAcl)
            if (Status s = readAcl(Acl::Kind::Access, accessAcl_); !s) return fail(s.error());
        if (wantDefaultAcl)
            if (Status s = readAcl(Acl::Kind::Default, defaultAcl_); !s) return fail(s.error());
    }

    // An alias file of the other platform is a link in all but name. Its Finder information
    // still travels: here nothing else would carry its alias flag.
    if (kind_ == ItemKind::File && (catalog_.finderInfo.finderFlags() & FinderInfo::kIsAlias))
        kind_ = ItemKind::Link;

    // The other platform hides a folder's custom icon file; the snapshot says so, the disk is
    // left alone (a preview must not change the roots).
    if (this->name() == "Icon\r" && !catalog_.finderInfo.isInvisible())
        catalog_.finderInfo.setInvisible(true);
    return {};
}

} // namespace vorn::fs
