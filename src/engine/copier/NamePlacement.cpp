#include "engine/copier/NamePlacement.h"

#include "core/util/UniqueID.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

namespace {
constexpr std::string_view kTemporarySuffix = ".tmpvorncopy";
constexpr std::string_view kSetAsidePrefix = ".DeleteMe-";

bool isUniqueID(std::string_view text) {
    return isCanonicalUuid(QString::fromLatin1(text.data(), qsizetype(text.size())));
}
} // namespace

std::string temporaryName() {
    return newUniqueID().toStdString() + std::string(kTemporarySuffix);
}

std::string setAsideName() {
    return std::string(kSetAsidePrefix) + newUniqueID().toStdString();
}

bool isTemporaryName(std::string_view name) {
    return name.size() == 36 + kTemporarySuffix.size() && name.ends_with(kTemporarySuffix) &&
           isUniqueID(name.substr(0, 36));
}

bool isSetAsideName(std::string_view name) {
    return name.size() == kSetAsidePrefix.size() + 36 && name.starts_with(kSetAsidePrefix) &&
           isUniqueID(name.substr(kSetAsidePrefix.size()));
}

namespace {
bool unsupported(int code) {
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}
} // namespace

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to, RenameWays ways) {
    if (ways.noReplaceFlag) {
        if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
        if (!unsupported(errno)) return -1;
    }
    // A folder can't be linked (EPERM): it takes the look below.
    if (ways.hardLinks) {
        if (linkat(fromDir, from, toDir, to, 0) == 0) {
            unlinkat(fromDir, from, 0);
            return 0;
        }
        if (errno != EPERM && errno != EMLINK && !unsupported(errno)) return -1;
    }
    struct stat st;
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return renameat(fromDir, from, toDir, to);
}

} // namespace vorn::copier
