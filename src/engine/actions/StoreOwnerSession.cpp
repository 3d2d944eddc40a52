#include "engine/actions/StoreOwnerSession.h"

#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "engine/run/ProgramUser.h"

#include <QFile>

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

} // namespace

std::optional<StoreOwnerSession> storeOwnerSession(const model::Script& script) {
    // A run acting as its run-as user starts that user's tools, never root's.
    const std::optional<uid_t> actedAs = userActedAs();
    const std::optional<uid_t> owner = actedAs ? actedAs : storeOwnerOf(script);
    if (!owner) return std::nullopt;

    StoreOwnerSession session;
    session.uid = *owner;
    if (!actedAs && ::getuid() == *owner && ::geteuid() == *owner) return session;

    const std::optional<ProgramUser> user = programUserFor(*owner);
    if (!user) return std::nullopt;
    session.toolOptions.user = ToolUser{user->uid, user->gid, user->groups};
    session.toolOptions.environment = environmentFor(*user);
    return session;
}

} // namespace vorn::engine
