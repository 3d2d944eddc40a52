#include "engine/actions/StoreOwnerSession.h"

#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

// The owner of the store file the run opened; by its path only for a store opened by path.
std::optional<uid_t> storeOwnerOf(const model::Script& script) {
    if (!script.context() || !script.context()->store()) return std::nullopt;
    const store::ObjectStore& store = *script.context()->store();
    if (const auto& file = store.options().openedFile) return file->owner();
    struct stat info {};
    if (::stat(QFile::encodeName(store.path()).constData(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

// The session surroundings a user's desktop tools expect, for a process that switches to them.
QProcessEnvironment sessionEnvironmentFor(const passwd& account) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString name = QString::fromLocal8Bit(account.pw_name);
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(account.pw_dir));
    environment.insert(QStringLiteral("USER"), name);
    environment.insert(QStringLiteral("LOGNAME"), name);
    const QString runtime = QStringLiteral("/run/user/%1").arg(account.pw_uid);
    if (QFileInfo(runtime).isDir()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString bus = runtime + QStringLiteral("/bus");
        if (QFileInfo::exists(bus))
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + bus);
    } else {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    return environment;
}

std::vector<gid_t> groupsOf(const passwd& account) {
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0)
        groups.resize(std::size_t(count));
    groups.resize(std::size_t(count));
    return groups;
}

} // namespace

std::optional<StoreOwnerSession> storeOwnerSession(const model::Script& script) {
    const std::optional<uid_t> owner = storeOwnerOf(script);
    if (!owner) return std::nullopt;

    StoreOwnerSession session;
    session.uid = *owner;
    if (::getuid() == *owner && ::geteuid() == *owner) return session;

    passwd account{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(*owner, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    session.toolOptions.user = ToolUser{account.pw_uid, account.pw_gid, groupsOf(account)};
    session.toolOptions.environment = sessionEnvironmentFor(account);
    return session;
}

} // namespace vorn::engine
