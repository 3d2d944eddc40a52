/*
 * Reads files into memory in two ways, both refusing a symbolic link as the last part of the path.
 * readWholeFile opens the path directly and sets no size limit of its own. readRegularFile first
 * takes hold of the file with an O_PATH descriptor, checks its type and size there, and then opens
 * that same file for reading, so the checks and the data concern one file.
 */
#include "core/util/WholeFile.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

Result<QByteArray> readWholeFile(const QString& path) {
    // O_NOFOLLOW covers the last path component only: a link there fails with ELOOP, while links
    // among the parent folders are still followed.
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

Result<QByteArray> readRegularFile(const QString& path, std::uint64_t maxSize) {
    const UniqueFd place(
        ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!place.isValid() || ::fstat(place.get(), &st) != 0)
        return Error::fromErrno(QStringLiteral("9BCD9898-4436-4B57-9AF0-2BDEE0185823"),
                                QStringLiteral("Couldn't open “%1”").arg(path));
    // O_PATH together with O_NOFOLLOW opens a link itself instead of failing, so links have to be
    // turned away here.
    if (S_ISLNK(st.st_mode))
        return Error::posix(ELOOP, QStringLiteral("82705EBF-27BC-450A-AEAE-591ADF26C52C"),
                            QStringLiteral("“%1” is a link, not a file").arg(path));
    if (!S_ISREG(st.st_mode))
        return Error::posix(EINVAL, QStringLiteral("F33A7B3A-66A0-48A6-BDED-7755D034F168"),
                            QStringLiteral("“%1” is not a regular file").arg(path));
    const QString tooLarge = QStringLiteral("“%1” is larger than %2 bytes").arg(path).arg(maxSize);
    if (std::uint64_t(st.st_size) > maxSize)
        return Error::posix(EFBIG, QStringLiteral("473B0A1F-903D-40E8-8B52-90894BAC2703"), tooLarge);
    // Opened through the descriptor, so that it is the file looked at, whatever the path names now.
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", place.get());
    // The /proc entry is itself a link that must be followed, so O_NOFOLLOW would make this open
    // fail.
    const UniqueFd fd(::open(through, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return Error::fromErrno(QStringLiteral("8830BC1E-0C05-42FD-8AC5-650656313634"),
                                QStringLiteral("Couldn't open “%1”").arg(path));
    // One byte more than allowed tells a file that grew since.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    ReadAmount read = readAll(fd.get(), bytes.data(), std::size_t(bytes.size()));
    // A full buffer means more may follow; a short read ends the loop. A file that reports size 0
    // but has contents starts with 1 byte, then gets 2, 4 and so on, up to maxSize + 1.
    while (read.error == 0 && read.size == std::size_t(bytes.size()) && read.size <= maxSize) {
        const std::size_t had = read.size;
        bytes.resize(qsizetype(std::min<std::uint64_t>(2 * had, maxSize + 1)));
        const ReadAmount more = readAll(fd.get(), bytes.data() + had, std::size_t(bytes.size()) - had);
        // The second read counts its own bytes only, so the earlier ones are added back.
        read = {had + more.size, more.error};
    }
    if (read.error != 0)
        return Error::posix(read.error, QStringLiteral("4ACC0674-5AEF-4B91-866A-217E2168A5F0"),
                            QStringLiteral("Couldn't read “%1”").arg(path));
    // With maxSize 100, a file that grew fills 101 bytes and is refused, while one of exactly 100
    // passes.
    if (read.size > maxSize)
        return Error::posix(EFBIG, QStringLiteral("80B5485B-BE05-4ED4-8002-BF799231E1E5"), tooLarge);
    bytes.truncate(qsizetype(read.size));
    return bytes;
}

} // namespace vorn
