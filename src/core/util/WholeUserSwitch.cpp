#include "core/util/WholeUserSwitch.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn {

namespace {

// Empties the inheritable set (the permitted and effective ones go with root): lowering a set
// needs no privilege.
bool dropInheritableCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].inheritable = data[1].inheritable = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool holdsAnyCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return true;
    for (const __user_cap_data_struct& word : data)
        if (word.permitted || word.effective || word.inheritable) return true;
    return false;
}

// A process without rights that is the user in every slot already.
bool isWhollyUser(uid_t uid, gid_t gid) {
    uid_t real, effective, saved;
    gid_t realGroup, effectiveGroup, savedGroup;
    return ::getresuid(&real, &effective, &saved) == 0 &&
           ::getresgid(&realGroup, &effectiveGroup, &savedGroup) == 0 && real == uid &&
           effective == uid && saved == uid && realGroup == gid && effectiveGroup == gid &&
           savedGroup == gid && !holdsAnyCapability();
}

} // namespace

bool becomeUserWholly(uid_t uid, gid_t gid, const gid_t* groups, std::size_t groupCount) {
    // Groups can be set only as root: a run acting as another user has root as its real or
    // saved user. A process that can't get root is left as it is when it is that user already.
    if (::geteuid() != 0 && ::syscall(SYS_setresuid, -1, 0, -1) != 0)
        return uid != 0 && isWhollyUser(uid, gid);
    if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0 ||
        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 ||
        !dropInheritableCapabilities())
        return false;
    if (::syscall(SYS_setgroups, groupCount, groups) != 0 ||
        ::syscall(SYS_setresgid, gid, gid, gid) != 0 || ::syscall(SYS_setresuid, uid, uid, uid) != 0)
        return false;
    if (uid == 0) return true;
    if (::syscall(SYS_setresuid, 0, 0, 0) == 0 || holdsAnyCapability()) {
        errno = EPERM;
        return false;
    }
    return true;
}

} // namespace vorn
