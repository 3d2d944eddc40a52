/*
 * Opens first and examines afterwards, through the descriptor, so the checks apply to the very
 * file the caller will read, whatever the path names by then. The type is checked before the
 * owner, and the descriptor is returned only when both fit.
 */
#include "daemon/registry/UserStoreFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn::daemon {

Result<UniqueFd> openUserStoreFile(const QString& path, uid_t owner) {
    // O_NOFOLLOW covers only the last part of the path; links among its folders are still
    // followed. O_NOCTTY keeps a terminal from becoming the daemon's controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs it executes.
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return Error::fromErrno(QStringLiteral("A4D27C15-8E3B-4F06-9B71-2C5E80F3D9A6"),
                                QStringLiteral("Couldn't open the store %1").arg(path))
            .with(QStringLiteral("path"), path);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return Error::fromErrno(QStringLiteral("3F91B0C8-6A25-4D7E-8C13-E59A04B7F2D1"),
                                QStringLiteral("Couldn't examine the store %1").arg(path))
            .with(QStringLiteral("path"), path);
    if (!S_ISREG(status.st_mode))
        return Error::posix(EINVAL, QStringLiteral("D8053E6A-1B7C-4A92-9F40-7E3C2B18A5D9"),
                            QStringLiteral("The store %1 isn't a regular file").arg(path))
            .with(QStringLiteral("path"), path);
    if (status.st_uid != owner)
        return Error::posix(EPERM, QStringLiteral("61C4E9B2-0D3A-4F85-A7E6-B92F15D04C38"),
                            QStringLiteral("The store %1 belongs to uid %2, not to uid %3")
                                .arg(path)
                                .arg(status.st_uid)
                                .arg(owner))
            .with(QStringLiteral("path"), path);
    return fd;
}

} // namespace vorn::daemon
