/*
 * Temporarily lifts locking flags and adds missing permission bits on a file or folder, so that it
 * can be worked on, and puts its own attributes back afterwards. Opening checks the snapshot, gets
 * a descriptor, confirms it is the snapshot's object and applies the looser attributes; restoring
 * applies the unchanged snapshot through that same descriptor. The snapshot is held by pointer, so
 * it must outlive the time between the two.
 */
#include "engine/roots/OpenedUp.h"

#include "core/fs/CatalogInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vorn::engine {

namespace {
const QString kOpenUpLoc = QStringLiteral("2A6DBB4A-373A-4C9D-9030-50CDA34BAB24");
const QString kObjectReplacedLoc = QStringLiteral("98EB453C-46FE-4A98-B1FB-ADB0C4969408");

// Opens the object (device, inode) that the open refused for want of owner read: its mode gains
// owner read through a path handle, and goes back at once unless that very object then opens.
// errno is the failure's.
UniqueFd openGivingOwnerRead(int folderFd, const std::string& name, int flags, dev_t device,
                             ino_t inode) {
    // An O_PATH handle needs no read permission on the object, and it pins the object even if its
    // name is given to another.
    UniqueFd handle(openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!handle.isValid() || fstat(handle.get(), &st) != 0) return UniqueFd();
    // Goes on only if owner read is what's missing, the process owns the object and it is the
    // expected one. Otherwise the refusal stands as EACCES.
    if ((st.st_mode & S_IRUSR) != 0 || st.st_uid != geteuid() || st.st_dev != device ||
        st.st_ino != inode) {
        errno = EACCES;
        return UniqueFd();
    }
    // fchmod doesn't work on an O_PATH descriptor, so the mode is changed through its entry in
    // /proc, which leads to the object and not to the name.
    const std::string proc = "/proc/self/fd/" + std::to_string(handle.get());
    if (chmod(proc.c_str(), (st.st_mode | S_IRUSR) & 07777) != 0) return UniqueFd();
    UniqueFd fd(openat(folderFd, name.c_str(), flags));
    struct stat opened;
    if (fd.isValid() && fstat(fd.get(), &opened) == 0 && opened.st_dev == device &&
        opened.st_ino == inode)
        return fd;
    // Taken before the chmod below, which may overwrite errno. A descriptor that did open belongs
    // to another object or couldn't be checked, hence ESTALE.
    const int failure = fd.isValid() ? ESTALE : errno;
    (void)chmod(proc.c_str(), st.st_mode & 07777);
    errno = failure;
    return UniqueFd();
}
} // namespace

Status unlockAndRequirePermissions(fs::ItemAttributes& snapshot, int fd, uint32_t required,
                                   bool& changed) {
    changed = false;
    const uint32_t flags = snapshot.bsdFlags();
    const uint32_t mode = snapshot.mode();
    const bool locked = (flags & fs::kLockingFileFlags) != 0;
    if (!locked && (mode & required) == required) return {};
    // The snapshot is changed only to carry the looser values through applyToDescriptor and gets
    // its own back right after, on failure too. With mode 0444 and 0200 required, 0644 is applied
    // and the snapshot says 0444 again.
    snapshot.setBsdFlags(flags & ~fs::kLockingFileFlags);
    snapshot.setMode((mode | required) & 07777);
    const Status applied = snapshot.applyToDescriptor(fd, snapshot.nativePath().c_str());
    snapshot.setBsdFlags(flags);
    snapshot.setMode(mode & 07777);
    changed = applied.ok();
    return applied;
}

bool needsOpeningUp(const fs::ItemAttributes& snapshot, uint32_t required) {
    return (snapshot.bsdFlags() & fs::kLockingFileFlags) != 0 ||
           (snapshot.mode() & required) != required;
}

Status OpenedUp::open(fs::ItemAttributes& snapshot, int folderFd, std::string_view name,
                      uint32_t required) {
    (void)restore();
    // Other kinds, such as links and devices, are left alone, and that counts as success.
    const bool folder = snapshot.kind() == fs::ItemKind::Folder;
    if (!folder && snapshot.kind() != fs::ItemKind::File) return {};
    if (!needsOpeningUp(snapshot, required)) return {};
    const std::string target = name.empty() ? std::string(".") : std::string(name);
    // The name may lead to something else by now: O_NONBLOCK keeps a FIFO from blocking the open,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int openFlags =
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    UniqueFd fd(openat(folderFd, target.c_str(), openFlags));
    // An object its owner may not read is given owner read first, through a handle that needs
    // no permission; the snapshot puts its own mode back.
    if (!fd.isValid() && errno == EACCES)
        fd = openGivingOwnerRead(folderFd, target, openFlags, snapshot.device(), snapshot.inode());
    if (!fd.isValid())
        return Error::fromErrno(kOpenUpLoc)
            .with(QStringLiteral("path"), QString::fromStdString(snapshot.nativePath()));
    struct stat st;
    // Checked before any attribute changes, so a different object now under the name isn't given
    // this one's flags and mode.
    if (fstat(fd.get(), &st) != 0 || st.st_dev != snapshot.device() ||
        st.st_ino != snapshot.inode())
        return Error::posix(ESTALE, kObjectReplacedLoc)
            .with(QStringLiteral("path"), QString::fromStdString(snapshot.nativePath()));
    bool changed = false;
    Status opened = unlockAndRequirePermissions(snapshot, fd.get(), required, changed);
    if (!opened) return opened;
    // Noted only after success; restore does nothing while this is null.
    snapshot_ = &snapshot;
    fd_ = std::move(fd);
    changed_ = changed;
    return {};
}

Status OpenedUp::restore() {
    if (!snapshot_) return {};
    // State is cleared before the attributes are applied, so a second call does nothing, even
    // after a failure. Going through the descriptor reaches the object even if it was renamed
    // meanwhile.
    fs::ItemAttributes* snapshot = std::exchange(snapshot_, nullptr);
    UniqueFd fd = std::move(fd_);
    if (!std::exchange(changed_, false)) return {};
    return snapshot->applyToDescriptor(fd.get(), snapshot->nativePath().c_str());
}

} // namespace vorn::engine
