/*
 * Looks up the effective user, not the real one, in the account database.
 */
#include "app/LoginName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vorn::app {

QString loginName() {
    struct passwd account {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 for an unknown user too and only leaves found null, so both are tested.
    if (::getpwuid_r(::geteuid(), &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace vorn::app
