#include "engine/run/RunAsUser.h"

#include "engine/run/DesktopNotices.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vorn::engine {

namespace {

const QString kLocNoAccount = QStringLiteral("0B6E1F47-9A52-4C8E-B3D1-7E2A95C4F803");
const QString kLocGroups = QStringLiteral("6A2C8D35-1F4E-4B97-A0C6-3D58E7B912FA");
const QString kLocSwitch = QStringLiteral("E4F1A7C2-58B3-4D06-9E2F-B1C73A6D5048");

// The supplementary groups the process started with, read before the first switch.
const std::vector<gid_t>& ownGroups() {
    static std::vector<gid_t> groups;
    static std::once_flag read;
    std::call_once(read, [] {
        const int count = ::getgroups(0, nullptr);
        if (count <= 0) return;
        groups.resize(std::size_t(count));
        groups.resize(std::size_t(std::max(0, ::getgroups(count, groups.data()))));
    });
    return groups;
}

// Root is the saved user of a set-uid engine: only as root may the groups change.
void becomeRootIfSaved() {
    if (::geteuid() != 0) (void)::seteuid(0);
}

bool isRealUserWithOwnGroups() {
    if (::geteuid() != ::getuid() || ::getegid() != ::getgid()) return false;
    const std::vector<gid_t>& own = ownGroups();
    std::vector<gid_t> now(own.size() + 1);
    const int count = ::getgroups(int(now.size()), now.data());
    if (count < 0) return false;
    now.resize(std::size_t(count));
    return now == own;
}

} // namespace

Status takeRunAsUser(uid_t uid) {
    (void)ownGroups();
    waitForNoticesStarted();
    struct passwd account {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return Error::posix(ENOENT, kLocNoAccount,
                            QStringLiteral("There is no account with user id %1").arg(uid));

    std::vector<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0)
            return Error::posix(EINVAL, kLocGroups,
                                QStringLiteral("Couldn't read the groups of %1")
                                    .arg(QString::fromLocal8Bit(account.pw_name)));
    }
    groups.resize(std::size_t(count));

    // Already that account (an engine of that user without rights to switch): nothing to do.
    if (::geteuid() == uid && ::getegid() == account.pw_gid) return {};
    becomeRootIfSaved();
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setegid(account.pw_gid) != 0 ||
        ::seteuid(uid) != 0) {
        Error error =
            Error::fromErrno(kLocSwitch, QStringLiteral("Couldn't switch to user id %1").arg(uid));
        (void)returnToRealUser();
        return error;
    }
    return {};
}

Status returnToRealUser() {
    // Each change of user or groups is made on every thread of the process, and waits for any
    // of them in a long system call (a flush): a process that is its real user already, with
    // the groups it started with, changes nothing.
    if (isRealUserWithOwnGroups()) return {};
    waitForNoticesStarted();
    becomeRootIfSaved();
    if (::geteuid() == 0) {
        const std::vector<gid_t>& groups = ownGroups();
        if (::setgroups(groups.size(), groups.data()) != 0)
            return Error::fromErrno(kLocSwitch, QStringLiteral("Couldn't restore the groups"));
    }
    if (::setegid(::getgid()) != 0 || ::seteuid(::getuid()) != 0)
        return Error::fromErrno(kLocSwitch, QStringLiteral("Couldn't return to the real user"));
    return {};
}

} // namespace vorn::engine
