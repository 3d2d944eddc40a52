#include "engine/copier/NamePlacement.h"

#include "core/util/UniqueID.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

std::string temporaryName() {
    return newUniqueID().toStdString() + ".tmpvorncopy";
}

std::string setAsideName() {
    return ".DeleteMe-" + newUniqueID().toStdString();
}

namespace {
bool unsupported(int code) {
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}
} // namespace

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return -1;
    if (linkat(fromDir, from, toDir, to, 0) == 0) {
        unlinkat(fromDir, from, 0);
        return 0;
    }
    if (errno != EPERM && !unsupported(errno)) return -1;
    struct stat st;
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return renameat(fromDir, from, toDir, to);
}

} // namespace vorn::copier
