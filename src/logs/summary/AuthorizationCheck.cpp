/*
 * Decides whether authorization is needed again, from the engine executable's ownership and mode
 * first and the stored authorizations second.
 */
#include "logs/summary/AuthorizationCheck.h"

#include "app/base/LoginName.h"
#include "core/auth/AuthFile.h"
#include "core/util/Paths.h"

#include <QFile>

#include <sys/stat.h>

namespace vorn::logs {

namespace {

bool engineIsSetuidRoot() {
    struct stat info {};
    // lstat doesn't follow a symbolic link; a failed call counts as not setuid.
    if (::lstat(QFile::encodeName(paths::engineExecutable()).constData(), &info) != 0) return false;
    return (info.st_mode & S_ISUID) && info.st_uid == 0;
}

} // namespace

bool needsReauth() {
    if (engineIsSetuidRoot()) return false;
    const QString user = app::loginName();
    return (!user.isEmpty() && auth::userHasAuth(user)) || auth::allUsersHaveAuth();
}

} // namespace vorn::logs
