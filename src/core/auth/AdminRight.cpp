/*
 * Decides whether an account is an administrator from the system's user and group databases. The
 * name is resolved to its user entry, user id 0 passes at once, and otherwise the account's groups
 * are compared with the admin groups. A failed lookup never grants the right.
 */
#include "core/auth/AdminRight.h"

#include <QByteArray>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace vorn::auth {

namespace {
std::vector<char> lookupBuffer() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

std::optional<gid_t> groupId(const char* name) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}
} // namespace

bool userHasAdminRight(const QString& accountName) {
    // A NUL would end the C string early, so "root" followed by a NUL and more text would be
    // looked up as "root".
    if (accountName.isEmpty() || accountName.contains(QChar(0))) return false;
    const QByteArray name = accountName.toUtf8();
    std::vector<char> buffer = lookupBuffer();
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_uid == 0) return true;

    int count = 32;
    std::vector<gid_t> groups;
    // When the array is too small, getgrouplist puts the needed size in count: with 40 groups the
    // first pass fails at 32 and the second fits.
    for (;;) {
        groups.resize(static_cast<size_t>(count));
        const int wanted = count;
        if (::getgrouplist(name.constData(), found->pw_gid, groups.data(), &count) >= 0) break;
        if (count <= wanted) return false; // a failure that growing the list won't mend
    }
    // Drops unused slots, whose zeros would read as group 0.
    groups.resize(static_cast<size_t>(count));
    for (const char* adminGroup : {"sudo", "wheel"}) {
        const std::optional<gid_t> gid = groupId(adminGroup);
        if (!gid) continue;
        for (const gid_t member : groups)
            if (member == *gid) return true;
    }
    return false;
}

} // namespace vorn::auth
