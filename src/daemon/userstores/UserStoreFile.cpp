/*
 * Finds a user's store by name once, checks what it found, and later opens that same file for
 * reading. Examining yields a descriptor that pins the file along with its status; opening goes
 * through that descriptor and compares device and inode, so renaming or replacing the file in
 * between can't lead to another one. The ExaminedUserFile must therefore stay alive until the
 * opening is done.
 */
#include "daemon/userstores/UserStoreFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// The text in `what` needs a %1, which takes the path; the path is also attached to the error by
// itself.
Error fileError(int code, const QString& loc, const QString& what, const QString& path) {
    return Error::posix(code, loc, what.arg(path)).with(QStringLiteral("path"), path);
}

} // namespace

Result<ExaminedUserFile> examineUserStoreFile(const QString& name, const UserFileRule& rule) {
    // A NUL would end the name the system looks up before the name given ends.
    if (name.contains(QChar(0)))
        return fileError(EINVAL, QStringLiteral("5E0C4B97-2A81-4D36-B9F7-C13D68E2A045"),
                         QStringLiteral("%1 isn't a path to a store"), name);
    ExaminedUserFile file;
    // O_NOFOLLOW covers only the last part of the path; links in the folders above it are still
    // followed.
    file.handle.reset(
        ::open(QFile::encodeName(name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.handle.isValid())
        return fileError(errno, QStringLiteral("A4D27C15-8E3B-4F06-9B71-2C5E80F3D9A6"),
                         QStringLiteral("Couldn't open the store %1"), name);
    // Asks the descriptor, not the name, so the checks below all concern the one file held.
    if (::fstat(file.handle.get(), &file.status) != 0)
        return fileError(errno, QStringLiteral("3F91B0C8-6A25-4D7E-8C13-E59A04B7F2D1"),
                         QStringLiteral("Couldn't examine the store %1"), name);
    // O_PATH with O_NOFOLLOW holds a link itself rather than failing.
    if (S_ISLNK(file.status.st_mode))
        return fileError(ELOOP, QStringLiteral("0B7E3D52-91C4-4A6F-8E20-D5F31A9C64B7"),
                         QStringLiteral("The store %1 is a symbolic link"), name);
    if (!S_ISREG(file.status.st_mode))
        return fileError(EINVAL, QStringLiteral("D8053E6A-1B7C-4A92-9F40-7E3C2B18A5D9"),
                         QStringLiteral("The store %1 isn't a regular file"), name);
    // With owner 1000 and rootToo set, files of uid 1000 and uid 0 pass and one of uid 1001 fails;
    // without rootToo, uid 0 fails too.
    if (file.status.st_uid != rule.owner && !(rule.rootToo && file.status.st_uid == 0))
        return Error::posix(EPERM, QStringLiteral("61C4E9B2-0D3A-4F85-A7E6-B92F15D04C38"),
                            QStringLiteral("The store %1 belongs to uid %2, not to uid %3")
                                .arg(name)
                                .arg(file.status.st_uid)
                                .arg(rule.owner))
            .with(QStringLiteral("path"), name);
    // A second hard link makes the count 2, and the file is refused.
    if (rule.singleName && file.status.st_nlink != 1)
        return fileError(EMLINK, QStringLiteral("A153C71D-6A2C-4DCA-8701-F560DEC66420"),
                         QStringLiteral("The store %1 has another name"), name);
    return file;
}

Result<UniqueFd> openExaminedFile(const ExaminedUserFile& file, const QString& path) {
    // The descriptor's own entry in /proc leads to the file it holds, whatever its name is now.
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(file.handle.get());
    // There is no O_NOFOLLOW because the /proc entry is itself a link that has to be followed.
    // O_NONBLOCK keeps the open from waiting and is cleared again before the descriptor is handed
    // out.
    UniqueFd fd(::open(held.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0)
        return fileError(errno, QStringLiteral("7C2D9E41-5B08-4F3A-A6D1-E84B0C37F592"),
                         QStringLiteral("Couldn't open the store %1"), path);
    // Device and inode together name one file; either alone could match a different one.
    if (status.st_dev != file.status.st_dev || status.st_ino != file.status.st_ino)
        return fileError(ESTALE, QStringLiteral("E51A07C3-6D29-4B84-9F1E-3A0C8D67B2F4"),
                         QStringLiteral("The store %1 changed while it was opened"), path);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace vorn::daemon
