/*
 * Settles the rights a store owner's engine starts with, returning at the first case that fits:
 * root, no account, a user allowed to run as root, or a plain user.
 */
#include "daemon/scheduler/EngineRights.h"

#include "core/auth/AuthFile.h"
#include "daemon/monitor/FolderAccess.h"

#include <QString>

#include <cerrno>

namespace vorn::daemon {

Result<EngineRights> engineRightsFor(uid_t storeOwner) {
    EngineRights rights;
    rights.storeOwner = storeOwner;
    if (storeOwner == 0) return rights;
    const FileUser user = FileUser::forUid(storeOwner);
    if (!user.hasAccount())
        return Error::posix(
            ENOENT, QStringLiteral("8D3F6B21-C4A9-4E07-B5D2-71E0A9C3F846"),
            QStringLiteral("The store owner uid %1 has no account").arg(storeOwner));
    rights.accountName = user.accountName;
    rights.home = user.home;
    rights.group = user.group;
    // Returning here keeps the default asRoot of true, with groups left empty, since no switch of
    // user follows.
    if (auth::userHasAuth(QString::fromLocal8Bit(rights.accountName))) return rights;
    rights.asRoot = false;
    rights.groups.assign(user.groups.cbegin(), user.groups.cend());
    return rights;
}

} // namespace vorn::daemon
