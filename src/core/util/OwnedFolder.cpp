/*
 * Opens a folder and checks its owner on the open descriptor, which is what the caller then
 * receives. On any failure the caller gets an error with its own errorLoc instead.
 */
#include "core/util/OwnedFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn {

Result<UniqueFd> openOwnedFolder(const QString& path, std::optional<uid_t> owner,
                                 const QString& errorLoc) {
    UniqueFd folder(::open(QFile::encodeName(path).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        // Which of the two codes a link gives depends on how the kernel weighs O_NOFOLLOW against
        // O_DIRECTORY, so both get one message.
        if (errno == ELOOP || errno == ENOTDIR)
            return Error::posix(errno, errorLoc,
                                QStringLiteral("%1 is a link or not a folder").arg(path));
        return Error::fromErrno(errorLoc, QStringLiteral("Couldn't open the folder %1").arg(path));
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        return Error::fromErrno(errorLoc,
                                QStringLiteral("Couldn't look at the folder %1").arg(path));
    // With no owner given, a folder of any user is accepted.
    if (owner && st.st_uid != *owner)
        return Error::posix(EPERM, errorLoc,
                            QStringLiteral("The folder %1 belongs to user %2, not to %3")
                                .arg(path)
                                .arg(st.st_uid)
                                .arg(*owner));
    return folder;
}

} // namespace vorn
