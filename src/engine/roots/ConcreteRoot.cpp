/*
 * Opens a root's folder, keeps its descriptor and identity, and from those answers whether the
 * path still leads there and what a relative path is in full. Opening also reads the folder's
 * owner, group and mode, probes what the file system can hold and narrows the attribute switches
 * to that. Closing gives up only the descriptor.
 */
#include "engine/roots/ConcreteRoot.h"

#include "core/util/PathComponents.h"
#include "engine/copier/NamePlacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn::engine {

namespace {
const QString kRootOpenLoc = QStringLiteral("845DE828-0FF7-426D-8FD6-D0C1740387A9");
}

Status ConcreteRoot::open(const std::string& path) {
    // An earlier folder is let go first, so a failed open leaves the root closed, though the path
    // and identity from before stay in their fields.
    close();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd.isValid() || fstat(fd.get(), &st) != 0)
        return Error::fromErrno(kRootOpenLoc)
            .with(QStringLiteral("path"), QString::fromUtf8(path.c_str()));
    fd_ = std::move(fd);
    path_ = std::string(withoutTrailingSlashes(std::string_view(path)));
    device_ = st.st_dev;
    inode_ = st.st_ino;
    ownerOfFolder = st.st_uid;
    groupOfFolder = st.st_gid;
    modeOfFolder = st.st_mode;
    // The probe's file has the names of an unfinished copy: one a crash leaves is cleared so.
    capabilities =
        fs::FileSystemCapabilities::of(fd_.get(), copier::temporaryName(), copier::temporaryName());
    // Needs the capabilities from the step above.
    switches = capabilities.narrowed(fs::AttributeSwitches::current());
    return {};
}

void ConcreteRoot::close() {
    fd_.reset();
}

bool ConcreteRoot::stillThere() const {
    if (!isOpen()) return false;
    struct stat st;
    // This stat follows links as the open did, so a linked root compares equal. Inode numbers are
    // unique only within one device, hence both are compared.
    if (stat(path_.c_str(), &st) != 0) return false;
    return st.st_dev == device_ && st.st_ino == inode_;
}

std::string ConcreteRoot::absolutePath(std::string_view relative) const {
    std::string joined;
    absolutePath(relative, joined);
    return joined;
}

void ConcreteRoot::absolutePath(std::string_view relative, std::string& joined) const {
    joined.assign(path_);
    if (relative.empty()) return;
    // A path already ending in a slash gets no second one: "/" with "etc" gives "/etc", "/mnt/a"
    // with "b/c" gives "/mnt/a/b/c".
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += relative;
}

} // namespace vorn::engine
