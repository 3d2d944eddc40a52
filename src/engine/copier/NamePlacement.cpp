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

RenameWays& renameWays() {
    static RenameWays ways;
    return ways;
}

namespace {

// A folder renamed over an empty folder made for it under the new name: making that folder is
// the check, and only an empty folder can be renamed over.
int renameFolderOverPlaceholder(int fromDir, const char* from, int toDir, const char* to,
                                const RenameWays& ways) {
    if (mkdirat(toDir, to, 0700) != 0) return -1;
    if (ways.beforeLastStep) ways.beforeLastStep(from, to);
    if (renameat(fromDir, from, toDir, to) == 0) return 0;
    const int failure = errno;
    // Only while it is still the empty folder made here: anything else stays.
    (void)unlinkat(toDir, to, AT_REMOVEDIR);
    errno = failure == ENOTEMPTY || failure == ENOTDIR || failure == EISDIR ? EEXIST : failure;
    return -1;
}

} // namespace

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    const RenameWays& ways = renameWays();
    if (ways.noReplaceFlag) {
        if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
        if (!unsupported(errno)) return -1;
    }
    // A folder can't be linked (EPERM): it takes the way below.
    if (ways.hardLinks) {
        if (linkat(fromDir, from, toDir, to, 0) == 0) {
            if (unlinkat(fromDir, from, 0) == 0) return 0;
            // The object keeps the name it had, and only that one.
            const int failure = errno;
            (void)unlinkat(toDir, to, 0);
            errno = failure;
            return -1;
        }
        if (errno != EPERM && errno != EMLINK && !unsupported(errno)) return -1;
    }
    struct stat st;
    if (fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return renameFolderOverPlaceholder(fromDir, from, toDir, to, ways);
    if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    // Between the look and the rename a file may be made under the name, which the rename
    // would replace: only a name nobody else makes is taken this way.
    const std::string_view name(to);
    if (!isTemporaryName(name) && !isSetAsideName(name)) {
        errno = ENOTSUP;
        return -1;
    }
    if (ways.beforeLastStep) ways.beforeLastStep(from, to);
    return renameat(fromDir, from, toDir, to);
}

} // namespace vorn::copier
