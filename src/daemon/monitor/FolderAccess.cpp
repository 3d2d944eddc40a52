/*
 * Turns a uid into its account and groups, then judges from ownership and mode bits alone whether
 * that user could list a chain of folders, without the process switching to that user.
 */
#include "daemon/monitor/FolderAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn::daemon {

FileUser FileUser::forUid(uid_t uid) {
    FileUser user;
    user.uid = uid;
    std::vector<char> scratch(16384);
    passwd entry;
    passwd* found = nullptr;
    // An unknown uid gives 0 with `found` null, so both are tested; the user then keeps just its
    // uid.
    if (::getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return user;
    user.group = found->pw_gid;
    user.accountName = QByteArray(found->pw_name);
    user.home = QByteArray(found->pw_dir);
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // A failure tells how many there are; they may grow meanwhile.
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
        groups.resize(std::size_t(count));
    // On success `count` is the number of groups stored: with 3 groups the vector still has 64
    // slots, and the rest must not be read.
    for (int i = 0; i < count; ++i)
        user.groups.append(groups[i]);
    return user;
}

namespace {
// The first class that matches decides alone: with mode 0705, a group member who isn't the owner
// is refused, though others may list.
bool canList(const FileUser& user, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return false;
    mode_t wanted = S_IROTH | S_IXOTH;
    if (st.st_uid == user.uid)
        wanted = S_IRUSR | S_IXUSR;
    else if (user.groups.contains(st.st_gid))
        wanted = S_IRGRP | S_IXGRP;
    return (st.st_mode & wanted) == wanted;
}
} // namespace

bool userCanListDownTo(const FileUser& user, const QByteArray& top, const QByteArray& folder) {
    if (user.isRoot()) return true;
    QByteArray path = folder;
    for (;;) {
        struct stat st;
        if (::stat(path.constData(), &st) != 0 || !canList(user, st)) return false;
        if (path.size() <= top.size()) return true;
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0) return false;
        // Keeps "/" when the last slash is the first character, so "/a" leads to "/" and not to an
        // empty path.
        path.truncate(slash > 0 ? slash : 1);
    }
}

} // namespace vorn::daemon
