/*
 * Replaces a file through a temporary neighbour and reads a file whole. Each step of the
 * replacement runs only if those before it succeeded, and the first failing errno becomes the
 * returned error. The byte transfers themselves are left to the descriptor helpers.
 */
#include "core/util/FileReplacement.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

Status replaceFileContents(const QString& path, QByteArrayView contents, mode_t mode) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Beside the target, because rename can't cross file systems; mkostemp fills in the X
    // characters in place.
    QByteArray tempPath = target + ".tmp.XXXXXX";
    UniqueFd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (temp.get() < 0)
        return Error::fromErrno(
            QStringLiteral("A0FEA76A-CEEB-4E8C-8EEA-03D2D061352B"),
            QStringLiteral("Couldn't make a temporary file beside %1").arg(path));
    int failure = writeAll(temp.get(), contents);
    // mkostemp creates the file with mode 0600, and fchmod sets the wanted mode without the umask.
    if (failure == 0 && ::fchmod(temp.get(), mode) != 0) failure = errno;
    // The contents must reach the disk before the rename, or a crash could leave the new name on
    // an incomplete file.
    if (failure == 0 && ::fsync(temp.get()) != 0) failure = errno;
    // Released first so that the descriptor isn't closed twice; close itself can still report a
    // write error.
    if (failure == 0 && ::close(temp.release()) != 0) failure = errno;
    if (failure == 0 && ::rename(tempPath.constData(), target.constData()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(tempPath.constData());
        return Error::posix(failure, QStringLiteral("E99CD0CA-9B35-4F2A-BD1F-574B6024D6FE"),
                            QStringLiteral("Couldn't write %1").arg(path));
    }
    // The rename itself lasts only once the folder is on disk.
    if (UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

Result<QByteArray> readWholeFile(const QString& path) {
    // A link as the last part of the path is refused with ELOOP.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return Error::fromErrno(QStringLiteral("A2924AE9-2F3F-42FA-AEF0-8DD2CD85B2DF"),
                                QStringLiteral("Couldn't open %1").arg(path));
    QByteArray bytes;
    if (const int failure = readToEnd(fd.get(), bytes); failure != 0)
        return Error::posix(failure, QStringLiteral("8CB477D6-8F4C-4614-BA13-2B49A947836B"),
                            QStringLiteral("Couldn't read %1").arg(path));
    return bytes;
}

} // namespace vorn
