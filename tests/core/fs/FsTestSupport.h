#pragma once

#include "core/fs/AttributeSwitches.h"
#include "core/fs/ItemAttributes.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace vorn::test {

QByteArray nativePath(const QString& path);
struct stat lstatOf(const QString& path);

// A snapshot the test relies on; a failure to take it ends the test.
fs::ItemAttributes capture(const QString& path, const fs::AttributeSwitches& switches = {});

// 32 bytes of Finder information with the given codes and Finder flags.
QByteArray finderInfoBytes(const char* type, const char* creator, uint16_t flags = 0);

// Raw attribute access for checking what the code under test did, never following links.
void setXattr(const QString& path, const char* name, const QByteArray& value);
std::optional<QByteArray> xattr(const QString& path, const char* name);
QStringList xattrNames(const QString& path);

// Whether the folder's file system takes POSIX access control lists.
bool supportsAcls(const QString& folder);
// Sets an ACL given in its text form ("u::rw-,u:nobody:r--,g::r--,m::r--,o::---").
void setAclText(const QString& path, const char* text, bool defaultAcl = false);
QString aclText(const QString& path, bool defaultAcl = false);

// Runs `body` in a child process as `uid`/`gid` and answers whether it returned true. Only
// root can switch; the body must not use test assertions (they would stay in the child).
bool runAs(uid_t uid, gid_t gid, const std::function<bool()>& body);
// Runs `body` as the owner of `path` who is not root: as root, `path` is given to the
// unprivileged account (and the temporary folder opened to it) and `body` runs as that account;
// otherwise it runs in this process, whose file `path` is.
bool runAsOwner(const TempDir& dir, const QString& path, const std::function<bool()>& body);
// The unprivileged account the tests switch to.
uid_t nobodyUid();
gid_t nobodyGid();

} // namespace vorn::test

#define VORN_SKIP_UNLESS_XATTRS(folder)                                                            \
    do {                                                                                           \
        if (!::vorn::test::supportsUserXattrs(folder))                                             \
            GTEST_SKIP() << "the file system of the temporary folder takes no user.* attributes";  \
    } while (0)

#define VORN_SKIP_UNLESS_ACLS(folder)                                                              \
    do {                                                                                           \
        if (!::vorn::test::supportsAcls(folder))                                                   \
            GTEST_SKIP()                                                                           \
                << "the file system of the temporary folder takes no access control lists";        \
    } while (0)
