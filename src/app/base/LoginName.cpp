/*
 * Turns a uid, the process's effective one or a given one, into an account name.
 */
#include "app/base/LoginName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vorn::app {

QString loginName() {
    return accountNameOf(::geteuid()).value_or(QString());
}

std::optional<QString> accountNameOf(qint64 uid) {
    struct passwd account {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid also returns 0, only with a null result.
    if (::getpwuid_r(uid_t(uid), &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace vorn::app
