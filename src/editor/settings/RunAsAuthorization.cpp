/*
 * Grants the right through the auth file's opening to all, else through the login name's own
 * entry.
 */
#include "editor/settings/RunAsAuthorization.h"

#include "app/base/LoginName.h"
#include "core/auth/AuthFile.h"

namespace vorn::editor {

bool userMayRunScriptsAsOthers() {
    if (auth::allUsersHaveAuth()) return true;
    const QString name = app::loginName();
    return !name.isEmpty() && auth::userHasAuth(name);
}

} // namespace vorn::editor
