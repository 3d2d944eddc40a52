#include "engine/roots/OpenedUp.h"

#include "core/fs/CatalogInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn::engine {

namespace {
const QString kOpenUpLoc = QStringLiteral("2A6DBB4A-373A-4C9D-9030-50CDA34BAB24");
const QString kObjectReplacedLoc = QStringLiteral("98EB453C-46FE-4A98-B1FB-ADB0C4969408");
} // namespace

Status unlockAndRequirePermissions(fs::ItemAttributes& snapshot, int fd, uint32_t required,
                                   bool& changed) {
    changed = false;
    const uint32_t flags = snapshot.bsdFlags();
    const uint32_t mode = snapshot.mode();
    const bool locked = (flags & fs::kLockingFileFlags) != 0;
    if (!locked && (mode & required) == required) return {};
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
    const bool folder = snapshot.kind() == fs::ItemKind::Folder;
    if (!folder && snapshot.kind() != fs::ItemKind::File) return {};
    if (!needsOpeningUp(snapshot, required)) return {};
    const std::string target = name.empty() ? std::string(".") : std::string(name);
    UniqueFd fd(openat(folderFd, target.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                           (folder ? O_DIRECTORY : 0)));
    if (!fd.isValid())
        return Error::fromErrno(kOpenUpLoc)
            .with(QStringLiteral("path"), QString::fromStdString(snapshot.nativePath()));
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || st.st_dev != snapshot.device() ||
        st.st_ino != snapshot.inode())
        return Error::posix(ESTALE, kObjectReplacedLoc)
            .with(QStringLiteral("path"), QString::fromStdString(snapshot.nativePath()));
    bool changed = false;
    Status opened = unlockAndRequirePermissions(snapshot, fd.get(), required, changed);
    if (!opened) return opened;
    snapshot_ = &snapshot;
    fd_ = std::move(fd);
    changed_ = changed;
    return {};
}

Status OpenedUp::restore() {
    if (!snapshot_) return {};
    fs::ItemAttributes* snapshot = std::exchange(snapshot_, nullptr);
    UniqueFd fd = std::move(fd_);
    if (!std::exchange(changed_, false)) return {};
    return snapshot->applyToDescriptor(fd.get(), snapshot->nativePath().c_str());
}

} // namespace vorn::engine
