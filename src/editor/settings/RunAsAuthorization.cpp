#include "editor/settings/RunAsAuthorization.h"

#include "core/auth/AuthFile.h"

#include <pwd.h>
#include <unistd.h>

namespace vorn::editor {

QString currentLoginName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? QString::fromUtf8(entry->pw_name) : QString();
}

bool userMayRunScriptsAsOthers() {
    if (auth::allUsersHaveAuth()) return true;
    const QString name = currentLoginName();
    return !name.isEmpty() && auth::userHasAuth(name);
}

} // namespace vorn::editor
