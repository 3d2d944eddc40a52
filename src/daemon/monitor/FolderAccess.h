#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace vorn::daemon {

// A user as the file system sees them: uid and every group, with the account they come from
// (its name, home and primary group). A uid without an account has no name and no groups.
struct FileUser {
    uid_t uid = 0;
    QList<gid_t> groups;
    gid_t group = 0;
    QByteArray accountName;
    QByteArray home;

    static FileUser forUid(uid_t uid);
    bool isRoot() const { return uid == 0; }
    bool hasAccount() const { return !accountName.isEmpty(); }
};

// Whether the user may list the folder and every folder from `top` down to it (read and
// search by the owner, group and mode of each). `folder` must lie at or below `top`.
bool userCanListDownTo(const FileUser& user, const QByteArray& top, const QByteArray& folder);

} // namespace vorn::daemon
