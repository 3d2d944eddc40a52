/*
 * Opens or creates a store file and remembers its device and inode, so that its holder can later
 * ask whether a path still leads to that same file. Both ways in end in one function that examines
 * the open descriptor, not the path.
 */
#include "daemon/monitor/StoreFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorn::daemon {

// O_EXCL fails if anything already has the name, a link included, so the file is new and the
// plain-file checks are skipped.
Result<StoreFile> StoreFile::create(const QString& path) {
    const QByteArray p = path.toLocal8Bit();
    return adopt(
        UniqueFd(::open(p.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)),
        path, false);
}

Result<StoreFile> StoreFile::openExisting(const QString& path, uid_t expectedOwner) {
    const QByteArray p = path.toLocal8Bit();
    // O_NONBLOCK keeps a FIFO under this name from blocking the open; the file type check then
    // refuses it.
    return adopt(UniqueFd(::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
                 path, true, expectedOwner);
}

Result<StoreFile> StoreFile::adopt(UniqueFd fd, const QString& path, bool checkPlain,
                                   uid_t expectedOwner) {
    if (!fd.isValid())
        return Error::fromErrno(
            QStringLiteral("3B398190-B5CC-459A-A032-A12BF4FC17CD"),
            QStringLiteral("Couldn't open or create the store file %1").arg(path));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return Error::fromErrno(QStringLiteral("8AA029BD-7932-4197-B867-092468E699CA"),
                                QStringLiteral("Couldn't examine the store file %1").arg(path));
    // A second hard link would let the file be reached under another name. Two links give EMLINK,
    // a folder gives EINVAL.
    if (checkPlain && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        return Error::posix(S_ISREG(st.st_mode) ? EMLINK : EINVAL,
                            QStringLiteral("A153C71D-6A2C-4DCA-8701-F560DEC66420"),
                            QStringLiteral("%1 is not a plain store file").arg(path));
    }
    // With 1000 expected, files of uid 1000 and of root pass, and one of uid 1001 gives EPERM.
    if (checkPlain && st.st_uid != expectedOwner && st.st_uid != 0) {
        return Error::posix(EPERM, QStringLiteral("D83F1A6C-5E02-4B97-A4C1-6B9E2F07D3A5"),
                            QStringLiteral("%1 belongs to another user").arg(path));
    }
    return StoreFile(std::move(fd), st.st_dev, st.st_ino);
}

// The held descriptor keeps the inode from being reused, so a match means the very same file. A
// link at the path fails, even one leading to it.
bool StoreFile::isAt(const QString& path) const {
    struct stat st;
    return fd_.isValid() && ::lstat(path.toLocal8Bit().constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
}

} // namespace vorn::daemon
