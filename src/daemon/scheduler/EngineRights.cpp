#include "daemon/scheduler/EngineRights.h"

#include "core/auth/AuthFile.h"

#include <QString>

#include <cerrno>
#include <grp.h>
#include <pwd.h>

namespace vorn::daemon {

Result<EngineRights> engineRightsFor(uid_t storeOwner) {
    EngineRights rights;
    rights.storeOwner = storeOwner;
    if (storeOwner == 0) return rights;
    passwd account{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(storeOwner, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return Error::posix(
            ENOENT, QStringLiteral("8D3F6B21-C4A9-4E07-B5D2-71E0A9C3F846"),
            QStringLiteral("The store owner uid %1 has no account").arg(storeOwner));
    rights.accountName = QByteArray(account.pw_name);
    rights.home = QByteArray(account.pw_dir);
    rights.group = account.pw_gid;
    if (auth::userHasAuth(QString::fromLocal8Bit(rights.accountName))) return rights;
    rights.asRoot = false;
    int count = 32;
    rights.groups.resize(std::size_t(count));
    while (getgrouplist(account.pw_name, account.pw_gid, rights.groups.data(), &count) < 0)
        rights.groups.resize(std::size_t(count));
    rights.groups.resize(std::size_t(count));
    return rights;
}

} // namespace vorn::daemon
