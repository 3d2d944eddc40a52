/*
 * Opens a store's file in two steps, a lookup that can neither read nor write, then a real open of
 * the inode that passed the checks. Both steps run under CallersRights, and a failure returns an
 * Error carrying the path. The finished object keeps the second descriptor with the owner and
 * group read from it, and sqliteUri() hands that descriptor's number on to SQLite.
 */
#include "core/store/OpenedStoreFile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::store {

namespace {

const QString kOpenLoc = QStringLiteral("4E0D9B27-A6C1-4F85-B3E2-7D95C1A08F36");
const QString kExamineLoc = QStringLiteral("9B62F0D4-1E7A-4C38-85F9-A2D04E6B3C17");

// While it lives, this thread looks up and opens files with the rights of the user who started
// the process, when the process is set-uid (the file-system ids are a thread's own).
class CallersRights {
public:
    // Differing real and effective ids mark a set-uid or set-gid process; otherwise nothing is
    // switched and nothing is put back.
    CallersRights() : changed_(::getuid() != ::geteuid() || ::getgid() != ::getegid()) {
        if (!changed_) return;
        ::setfsgid(::getgid());
        ::setfsuid(::getuid());
    }
    // Goes back to the effective ids, not to whatever was set before, so a nested instance would
    // end the outer one's rights as well.
    ~CallersRights() {
        if (!changed_) return;
        ::setfsuid(::geteuid());
        ::setfsgid(::getegid());
    }
    // A copy's destructor would end the rights while the first object still counts on them.
    CallersRights(const CallersRights&) = delete;
    CallersRights& operator=(const CallersRights&) = delete;
    // Whether the thread has them (an unchanged call answers the current id).
    bool taken() const {
        return !changed_ || (::setfsuid(uid_t(-1)) == int(::getuid()) &&
                             ::setfsgid(gid_t(-1)) == int(::getgid()));
    }

private:
    bool changed_;
};

} // namespace

Result<std::shared_ptr<const OpenedStoreFile>>
OpenedStoreFile::open(const QString& path, Access access, std::optional<uid_t> requiredOwner) {
    auto failed = [&path](int code, const QString& loc, const QString& what) {
        return Error::posix(code, loc, what.arg(path)).with(QStringLiteral("path"), path);
    };
    // A NUL would end the name the system opens before the name given ends.
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return failed(EINVAL, QStringLiteral("C7A41E58-0B39-4D6F-9E82-35F1B0D6A4C9"),
                      QStringLiteral("%1 isn't an absolute path to a store"));
    const CallersRights rights;
    // setfsuid() and setfsgid() report no failure, so the ids are asked for again before a file is
    // touched.
    if (!rights.taken())
        return failed(EPERM, kOpenLoc, QStringLiteral("Couldn't open the store %1 as its user"));
    // With O_PATH, O_NOFOLLOW doesn't fail on a link but gives a descriptor of the link itself,
    // which is why S_ISLNK is tested below.
    const UniqueFd located(
        ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!located.isValid())
        return failed(errno, kOpenLoc, QStringLiteral("Couldn't open the store %1"));
    struct stat found {};
    if (::fstat(located.get(), &found) != 0)
        return failed(errno, kExamineLoc, QStringLiteral("Couldn't examine the store %1"));
    if (S_ISLNK(found.st_mode))
        return failed(ELOOP, kOpenLoc, QStringLiteral("Couldn't open the store %1: it is a link"));
    if (!S_ISREG(found.st_mode))
        return failed(EINVAL, QStringLiteral("2F8C5A16-D0B4-4E97-A13C-6B7E92F04D58"),
                      QStringLiteral("The store %1 isn't a regular file"));
    if (requiredOwner && found.st_uid != *requiredOwner)
        return failed(EPERM, QStringLiteral("D84A2C61-7F35-4E0B-9A16-3B5C8E07F2D9"),
                      QStringLiteral("The store %1 belongs to uid %2, not to uid %3")
                          .arg(found.st_uid)
                          .arg(*requiredOwner));

    // The file looked up, opened through its descriptor: whatever took the name meanwhile is
    // never reached.
    std::shared_ptr<OpenedStoreFile> file(new OpenedStoreFile());
    file->path_ = path;
    file->access_ = access;
    // The /proc entry leads to the inode that `located` holds, so `located` must stay open until
    // this open is done. O_NOFOLLOW can't be used here, as the entry is itself a link.
    const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(located.get());
    file->fd_.reset(::open(reopen.constData(),
                           (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_NOCTTY |
                               O_CLOEXEC));
    if (!file->fd_.isValid())
        return failed(errno, kOpenLoc, QStringLiteral("Couldn't open the store %1"));
    struct stat status {};
    if (::fstat(file->fd_.get(), &status) != 0)
        return failed(errno, kExamineLoc, QStringLiteral("Couldn't examine the store %1"));
    // Device and inode together identify a file, so this confirms that the second descriptor is of
    // the file examined above.
    if (status.st_dev != found.st_dev || status.st_ino != found.st_ino)
        return failed(EINVAL, QStringLiteral("2F8C5A16-D0B4-4E97-A13C-6B7E92F04D58"),
                      QStringLiteral("The store %1 isn't a regular file"));
    file->owner_ = status.st_uid;
    file->group_ = status.st_gid;
    return std::shared_ptr<const OpenedStoreFile>(std::move(file));
}

// The encoding leaves slashes alone but escapes "?", "#" and "%", so no character of the path can
// start the query: "/a b?c" with descriptor 7 and owner 501 gives
// "file:/a%20b%3Fc?vorn_fd=7&vorn_owner=501". The number means this file only while this object
// lives.
QByteArray OpenedStoreFile::sqliteUri() const {
    return "file:" + QUrl::toPercentEncoding(QFile::encodeName(path_), "/") +
           "?vorn_fd=" + QByteArray::number(fd_.get()) +
           "&vorn_owner=" + QByteArray::number(owner_);
}

} // namespace vorn::store
