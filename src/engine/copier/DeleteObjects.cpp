#include "engine/copier/DeleteTree.h"

#include "core/fs/CatalogInfo.h"
#include "core/util/PathComponents.h"
#include "core/util/UniqueFd.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/FolderListing.h"
#include "engine/copier/ForkCopier.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

namespace {
const QString kMissingLoc = QStringLiteral("8DC939FF-9B7E-4ACF-91FA-86BB2CB9306F");
const QString kBadNameLoc = QStringLiteral("A3DAA842-FD6E-4F1B-AA6C-A281A98F550F");
const QString kParentLoc = QStringLiteral("7557ACD8-DC37-462D-99FB-84AA7022E864");
const QString kStatLoc = QStringLiteral("2F5CF5CF-EB56-4BF6-B057-E86D75241E50");
const QString kStatTopLoc = QStringLiteral("445ECC22-DDBB-4649-A05F-AC3000B7BAEE");
const QString kOpenLoc = QStringLiteral("D0DCCA71-D9E7-418D-93D1-F5BE5C3DBCDF");
const QString kUnlinkLoc = QStringLiteral("A0A7223A-1D04-4CFB-BD22-8C1091123345");
const QString kRemoveFolderLoc = QStringLiteral("20820350-05B1-497B-90E6-B1C3392E44DA");
const QString kOtherDeviceLoc = QStringLiteral("CE38D887-B640-488B-8A57-3DB54885C1D7");

// Clears the immutable and append-only flags, which forbid deleting an object and, on a folder,
// deleting what it holds. Answers whether anything was cleared.
bool unlock(int fd) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(uint32_t(flags) & fs::kLockingFileFlags))
        return false;
    flags &= ~int(fs::kLockingFileFlags);
    return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

// Unlocks a file that refused to go; only regular files are opened (opening a device or a fifo
// can act on it or block). Links can't be locked on Linux.
bool unlockFile(int dirFd, const char* name) {
    UniqueFd fd(openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) return false;
    struct stat st;
    return fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && unlock(fd.get());
}

class TreeDeleter {
public:
    TreeDeleter(std::string& path, dev_t device) : path_(path), device_(device) {}

    Status deleteObject(int dirFd, const char* name, bool isFolderHint) {
        PathStep step(path_, name);
        return isFolderHint ? deleteFolder(dirFd, name) : deleteNonFolder(dirFd, name);
    }

private:
    Status deleteNonFolder(int dirFd, const char* name) {
        if (unlinkat(dirFd, name, 0) == 0) return {};
        int code = errno;
        if (code == EISDIR) return deleteFolder(dirFd, name);
        if (code == EPERM && unlockFile(dirFd, name)) {
            if (unlinkat(dirFd, name, 0) == 0) return {};
            code = errno;
        }
        if (code == ENOENT) return {};
        return copierErrno(code, kUnlinkLoc, path_);
    }

    Status deleteFolder(int dirFd, const char* name) {
        UniqueFd folder(openat(dirFd, name, kFolderOpenFlags));
        if (!folder.isValid()) {
            // Replaced by a link or a file since it was listed: that is what gets deleted.
            if (errno == ENOTDIR || errno == ELOOP) return deleteNonFolder(dirFd, name);
            if (errno == ENOENT) return {};
            return copierErrno(errno, kOpenLoc, path_);
        }
        // A volume mounted inside the tree is not part of it: deleting stops there.
        struct stat st;
        if (fstat(folder.get(), &st) != 0) return copierErrno(errno, kOpenLoc, path_);
        if (st.st_dev != device_) return copierErrno(EXDEV, kOtherDeviceLoc, path_);
        unlock(folder.get());
        // Whatever appeared while the folder was emptied is taken in a second pass.
        for (int pass = 0; pass < 2; ++pass) {
            if (Status s = deleteContents(folder.get()); !s) return s;
            if (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
            if (errno != ENOTEMPTY && errno != EEXIST) break;
        }
        return copierErrno(errno, kRemoveFolderLoc, path_);
    }

    Status deleteContents(int folderFd) {
        return forEachEntry(folderFd, path_, [&](const char* name, unsigned char type) -> Status {
            bool isFolder = type == DT_DIR;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return errno == ENOENT ? Status() : copierErrno(errno, kStatLoc, path_);
                isFolder = S_ISDIR(st.st_mode);
            }
            return deleteObject(folderFd, name, isFolder);
        });
    }

    std::string& path_;
    dev_t device_;
};
} // namespace

Status deleteObjectAt(int dirFd, const char* name, std::string& reportPath) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        PathStep step(reportPath, name);
        return copierErrno(code, kStatTopLoc, reportPath);
    }
    return TreeDeleter(reportPath, st.st_dev).deleteObject(dirFd, name, S_ISDIR(st.st_mode));
}

Status qxfsDeleteObjects(const std::string& path) {
    if (path.empty()) return copierError(kParamErr, kMissingLoc);
    // The parent is opened as the path names it; the object itself is never followed.
    const std::string_view trimmed = withoutTrailingSlashes(std::string_view(path));
    const size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string_view::npos ? std::string(".")
                         : slash == 0                    ? std::string("/")
                                                         : std::string(trimmed.substr(0, slash));
    const std::string name(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    if (name.empty() || name == "." || name == "..")
        return copierError(kParamErr, kBadNameLoc, path);
    UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid()) return copierErrno(errno, kParentLoc, parent);
    if (parent == "/") parent.clear();
    return deleteObjectAt(parentFd.get(), name.c_str(), parent);
}

} // namespace vorn::copier
