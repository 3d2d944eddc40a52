/*
 * Both public functions go through replaceWith and differ only in the filler that puts bytes into
 * the new file's descriptor. The steps run strictly in order: fill, owner, mode, flush, close,
 * rename. The first errno that occurs skips the remaining steps, removes the temporary file and is
 * returned, leaving whatever was at the path in place.
 */
#include "core/util/AtomicFile.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/UniqueFd.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// Fills the new file's descriptor: 0, or the errno of the failure.
using Filler = std::function<int(int fd)>;

Error atomicWriteError(int code, const QString& loc, const QString& what, const QString& path) {
    return Error::posix(code, loc, QStringLiteral("%1 %2").arg(what, path))
        .with(QStringLiteral("path"), path);
}

Status replaceWith(const QString& path, const Filler& fill, const AtomicFileOptions& options) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    // It sits in the target's folder because rename can't cross file systems. For /etc/a.conf the
    // name is /etc/.a.conf.<uuid>.tmp.
    const QString temporary =
        folder + QStringLiteral("/.") + path.mid(slash + 1) + QLatin1Char('.') +
        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the contents private to the
    // owner until the final mode is set.
    UniqueFd fd(::open(nativeTemporary.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return atomicWriteError(errno, QStringLiteral("8F0F9E4B-6C49-4B8A-9C41-5E2B7A3D1F60"),
                                QStringLiteral("Couldn't make a new file beside"), path);
    int failure = fill(fd.get());
    if (failure == 0 && options.rootOwned && ::fchown(fd.get(), 0, 0) != 0) failure = errno;
    // The mode comes last: a change of owner clears set-id bits, and none are wanted anyway.
    if (failure == 0 && ::fchmod(fd.get(), options.mode & 0777) != 0) failure = errno;
    // Flushed before the rename, so that after a crash the name can't point to contents that never
    // reached the disk.
    if (failure == 0 && ::fsync(fd.get()) != 0) failure = errno;
    // Released first so that UniqueFd doesn't close the descriptor again; close itself can still
    // report a failed write.
    if (failure == 0 && ::close(fd.release()) != 0) failure = errno;
    if (failure == 0 &&
        ::rename(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(nativeTemporary.constData());
        return atomicWriteError(failure, QStringLiteral("2DB7A6C0-9E51-4F3A-8B6D-0C4E7F19A2B3"),
                                QStringLiteral("Couldn't write"), path);
    }
    // The new name must reach the disk too.
    UniqueFd folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result isn't checked: the new file already has its name by now, so the call reports
    // success.
    if (folderFd.isValid()) ::fsync(folderFd.get());
    return {};
}

} // namespace

Status writeFileAtomically(const QString& path, QByteArrayView contents,
                           AtomicFileOptions options) {
    // The lambda holds only a view of the bytes, which is enough because replaceWith runs it
    // before returning.
    return replaceWith(
        path, [contents](int fd) { return writeAll(fd, contents); }, options);
}

Status copyFileAtomically(const QString& source, const QString& path, AtomicFileOptions options) {
    // O_NONBLOCK keeps the open from waiting for a writer when the source is a FIFO. The type is
    // then checked on the open descriptor, so the file checked is the one that gets copied.
    UniqueFd in(::open(QFile::encodeName(source).constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!in.isValid() || ::fstat(in.get(), &status) != 0)
        return atomicWriteError(errno, QStringLiteral("5A3C1E9D-7B20-4E86-A4F1-93D6C08B2E57"),
                                QStringLiteral("Couldn't open"), source);
    if (!S_ISREG(status.st_mode))
        return atomicWriteError(EINVAL, QStringLiteral("C71E4B02-3D8F-4A95-B6E0-1F7A29C5D843"),
                                QStringLiteral("Not a regular file:"), source);
    return replaceWith(
        path, [&in](int fd) { return copyToEnd(in.get(), fd); }, options);
}

} // namespace vorn
