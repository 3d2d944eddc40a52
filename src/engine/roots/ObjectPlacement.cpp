#include "engine/roots/ObjectPlacement.h"

#include "core/util/UniqueFd.h"
#include "engine/copier/NamePlacement.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
const QString kPlaceLoc = QStringLiteral("6DF71C7E-57E6-4957-A4E4-FD7CCFF2D983");
const QString kStoppedLoc = QStringLiteral("B403291D-90E8-47C5-9CED-8456B8B16A9C");

bool unsupported(int code) {
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

Error placeError(int code, const std::string& name) {
    return Error::posix(code, kPlaceLoc).with(QStringLiteral("name"), QString::fromStdString(name));
}

// The exchange by steps, under a replace record.
Result<std::string> replaceInSteps(int dir, ReplaceIntent intent, bool namedIsFolder) {
    intent.setAside = copier::temporaryName();
    Result<QString> record = recordReplaceIntent(intent);
    if (!record) return record.error();
    const char* name = intent.name.c_str();
    const char* temporary = intent.temporary.c_str();
    const char* aside = intent.setAside.c_str();

    const bool linked =
        !namedIsFolder && copier::renameWays().hardLinks && linkat(dir, name, dir, aside, 0) == 0;
    if (!linked && copier::renameNoReplace(dir, name, dir, aside) != 0) {
        const Error error = placeError(errno, intent.name);
        forgetReplaceIntent(*record);
        return error;
    }
    if (placementSwitches().stopAfterFirstStep)
        return Error::posix(ECANCELED, kStoppedLoc, QStringLiteral("Stopped after the first step"));
    // Linked: one atomic rename replaces the name. Moved aside: the name is free for a moment,
    // which the record covers.
    if (renameat(dir, temporary, dir, name) != 0) {
        Error error = placeError(errno, intent.name);
        // The record is dropped only once the old object is back under its name; otherwise
        // the root's next opening puts it back, and the error says where it is until then.
        const bool restored = linked ? unlinkat(dir, aside, 0) == 0 || errno == ENOENT
                                     : copier::renameNoReplace(dir, aside, dir, name) == 0;
        if (restored)
            forgetReplaceIntent(*record);
        else
            error.with(QStringLiteral("replaced object left at"),
                       QString::fromStdString(intent.setAside));
        return error;
    }
    fsync(dir);
    forgetReplaceIntent(*record);
    return intent.setAside;
}
// A free name where the file system can't rename without replacing: an empty file made under
// it with O_EXCL claims it (made, it can only be ours), and the copy is renamed over the claim,
// under a record that frees the name again should the run die in between.
Result<std::string> takeClaimedName(int dir, ReplaceIntent intent) {
    intent.claimed = true;
    Result<QString> record = recordReplaceIntent(intent);
    if (!record) return record.error();
    const char* name = intent.name.c_str();
    UniqueFd claim(openat(dir, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claim.isValid()) {
        const Error error = placeError(errno, intent.name);
        forgetReplaceIntent(*record);
        return error;
    }
    claim.reset();
    if (placementSwitches().stopAfterFirstStep)
        return Error::posix(ECANCELED, kStoppedLoc, QStringLiteral("Stopped after the first step"));
    if (copier::renameWays().beforeLastStep)
        copier::renameWays().beforeLastStep(intent.temporary.c_str(), name);
    if (renameat(dir, intent.temporary.c_str(), dir, name) != 0) {
        const Error error = placeError(errno, intent.name);
        // Only while it is still the empty claim: what came into it stays.
        struct stat st;
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == 0)
            (void)unlinkat(dir, name, 0);
        forgetReplaceIntent(*record);
        return error;
    }
    fsync(dir);
    forgetReplaceIntent(*record);
    return std::string();
}
} // namespace

PlacementSwitches& placementSwitches() {
    // The crash-safety script has a real engine take the way of file systems without an
    // exchange; that way is as safe, only slower.
    static PlacementSwitches switches{.refuseExchange =
                                          qEnvironmentVariableIsSet("VORN_REFUSE_EXCHANGE")};
    return switches;
}

Result<std::string> placeUnderName(int dir, ReplaceIntent where, const std::string& temporary,
                                   const std::string& name) {
    where.name = name;
    where.temporary = temporary;
    // A name that appears or goes between the look and the rename is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat named;
        if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return placeError(errno, name);
            if (copier::renameNoReplace(dir, temporary.c_str(), dir, name.c_str()) == 0)
                return std::string();
            if (errno == ENOTSUP) {
                Result<std::string> taken = takeClaimedName(dir, where);
                // Made under the name meanwhile: it is replaced the way below.
                if (!taken && taken.error().code() == EEXIST) continue;
                return taken;
            }
            if (errno != EEXIST) return placeError(errno, name);
            continue;
        }
        if (!placementSwitches().refuseExchange) {
            if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
                fsync(dir);
                return temporary;
            }
            if (errno == ENOENT) continue;
            if (!unsupported(errno)) return placeError(errno, name);
        }
        return replaceInSteps(dir, where, S_ISDIR(named.st_mode));
    }
    return placeError(EAGAIN, name);
}

} // namespace vorn::engine
