/*
 * Gives the tests direct access to what the file system holds, through system calls and libacl, so
 * that they can prepare files and check results without relying on the code under test; only
 * capture goes through ItemAttributes. The helpers that set something up throw when they can't, so
 * a test never goes on with a half-made file, while a missing attribute or list comes back as an
 * empty value. runAsOwner builds on runAs, which forks so that the ids given up are the child's
 * and the test process keeps its own.
 */
#include "FsTestSupport.h"

#include <QFile>

#include <acl/libacl.h>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/acl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vorn::test {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

struct stat lstatOf(const QString& path) {
    struct stat st {};
    // lstat describes a symlink itself, which lets a test tell a change to a link from a change to
    // its target.
    lstat(nativePath(path).constData(), &st);
    return st;
}

fs::ItemAttributes capture(const QString& path, const fs::AttributeSwitches& switches) {
    auto attributes = fs::ItemAttributes::fromPath(path, switches);
    if (!attributes.ok()) throw std::runtime_error(attributes.error().toString().toStdString());
    return std::move(attributes).value();
}

QByteArray finderInfoBytes(const char* type, const char* creator, uint16_t flags) {
    QByteArray b(32, '\0');
    // Exactly four bytes are taken from each code, so both strings need at least four characters;
    // bytes 10 to 31 stay zero.
    memcpy(b.data(), type, 4);
    memcpy(b.data() + 4, creator, 4);
    // The flags are stored high byte first: 0x4001 becomes 0x40 at byte 8 and 0x01 at byte 9.
    b[8] = char(flags >> 8);
    b[9] = char(flags);
    return b;
}

void setXattr(const QString& path, const char* name, const QByteArray& value) {
    if (lsetxattr(QFile::encodeName(path).constData(), name, value.constData(),
                  size_t(value.size()), 0) != 0)
        throw std::runtime_error(std::string("cannot set ") + name + " on " + path.toStdString());
}

std::optional<QByteArray> xattr(const QString& path, const char* name) {
    const QByteArray native = QFile::encodeName(path);
    // A size of 0 only asks for the length. An attribute that exists but is empty gives an empty
    // array, not nullopt.
    const ssize_t size = lgetxattr(native.constData(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    QByteArray value(size, '\0');
    const ssize_t n = lgetxattr(native.constData(), name, value.data(), size_t(value.size()));
    if (n < 0) return std::nullopt;
    value.resize(n);
    return value;
}

QStringList xattrNames(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    char buffer[65536];
    const ssize_t n = llistxattr(native.constData(), buffer, sizeof buffer);
    QStringList names;
    // The list is a run of names, each ended by a zero byte. On failure n is -1, so the loop
    // doesn't run and the result is empty.
    for (ssize_t i = 0; i < n;) {
        const QString name = QString::fromUtf8(buffer + i);
        names << name;
        // Steps by bytes, not by QString characters: "user.tag" moves on by 8 + 1.
        i += ssize_t(name.toUtf8().size()) + 1;
    }
    // The kernel promises no order, and tests compare whole lists.
    names.sort();
    return names;
}

bool supportsAcls(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.acl-probe"));
    QFile(QFile::decodeName(probe)).open(QIODevice::WriteOnly);
    // The named user and the mask go beyond what mode bits can express, so the file system has to
    // store a real list.
    acl_t acl = acl_from_text("u::rw-,u:0:r--,g::r--,m::r--,o::---");
    const bool ok = acl && acl_set_file(probe.constData(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl) acl_free(acl);
    unlink(probe.constData());
    return ok;
}

void setAclText(const QString& path, const char* text, bool defaultAcl) {
    acl_t acl = acl_from_text(text);
    if (!acl) throw std::runtime_error(std::string("bad ACL text ") + text);
    const int rc = acl_set_file(QFile::encodeName(path).constData(),
                                defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    if (rc != 0) throw std::runtime_error("cannot set an ACL on " + path.toStdString());
}

QString aclText(const QString& path, bool defaultAcl) {
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(),
                             defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
    if (!acl) return {};
    // Numeric ids keep the text independent of account names, so two lists can be compared as
    // strings.
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QString result = QString::fromUtf8(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

bool runAs(uid_t uid, gid_t gid, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Groups go first and the user last, because without root's user id the process may no
        // longer change its groups.
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(2);
        // _exit skips the exit handlers and buffered output inherited from the parent, which would
        // otherwise run or appear twice.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A child ended by a signal counts as false, like a body that failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runAsOwner(const TempDir& dir, const QString& path, const std::function<bool()>& body) {
    if (geteuid() != 0) return body();
    if (chmod(nativePath(dir.path()).constData(), 0777) != 0 ||
        lchown(nativePath(path).constData(), nobodyUid(), nobodyGid()) != 0)
        return false;
    return runAs(nobodyUid(), nobodyGid(), body);
}

uid_t nobodyUid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

gid_t nobodyGid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

} // namespace vorn::test
