/*
 * Copies a user's store into a private file in a fixed order: examine by name, check length and
 * journal, open the examined file, take SQLite's shared lock, look for a hot journal, then copy.
 * Each step returns its own error, and the first failure ends the snapshot. The lock lasts as long
 * as the source descriptor, which closes on return.
 */
#include "daemon/userstores/StoreSnapshot.h"

#include "daemon/userstores/SparseCopy.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// The lock bytes of SQLite's rollback-journal locking on Unix.
constexpr off_t kPendingByte = 0x40000000;
// Held by a writer from the time it means to write, while readers may still hold the shared range.
constexpr off_t kReservedByte = kPendingByte + 1;
// With 510 bytes the range runs from 0x40000002 to 0x400001FF.
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

// Never waits: F_SETLK fails at once when another process holds a conflicting lock, and the answer
// is then false.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Takes a reader's shared lock as SQLite does (through the pending byte, so a waiting writer
// goes first), retrying for a while without ever blocking.
bool takeSharedLock(int fd) {
    // Forty tries 50 ms apart give a writer about two seconds to finish.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (setLock(fd, F_RDLCK, kPendingByte, 1)) {
            const bool shared = setLock(fd, F_RDLCK, kSharedFirst, kSharedSize);
            // The pending byte is let go whether or not the shared range was taken, so that
            // writers aren't kept out between tries.
            setLock(fd, F_UNLCK, kPendingByte, 1);
            if (shared) return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// Asks whether a write lock could be placed, without placing it; the kernel sets F_UNLCK when
// nothing stands in the way. A failed query counts as no writer, which makes a journal look hot
// and the store refused.
bool writerHoldsReserved(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Uses lstat so that a link at the journal's name counts as a journal and isn't followed.
bool hasJournal(const QString& path, struct stat& journal) {
    return ::lstat(QFile::encodeName(path + QStringLiteral("-journal")).constData(), &journal) ==
           0;
}

// An empty journal has nothing to roll back, and one whose writer holds the reserved byte belongs
// to a write still under way.
bool hasHotJournal(int fd, const QString& path) {
    struct stat journal {};
    return hasJournal(path, journal) && journal.st_size > 0 && !writerHoldsReserved(fd);
}

Error snapshotError(int code, const QString& loc, const QString& what, const QString& path) {
    return Error::posix(code, loc, what.arg(path)).with(QStringLiteral("path"), path);
}

} // namespace

Result<std::uint64_t> takeStoreSnapshot(const QString& path, const SnapshotRule& rule,
                                        const QString& copyPath) {
    Result<ExaminedUserFile> examined = examineUserStoreFile(path, rule.file);
    if (!examined.ok()) return examined.error();
    // Compares the length, holes included: under the default rule a 65 MiB store is refused even
    // if it holds little data.
    if (std::uint64_t(examined->status.st_size) > rule.maxSize)
        return snapshotError(EFBIG, QStringLiteral("7A0C4E19-D3B6-4F82-95E1-2B8F60C3A7D4"),
                             QStringLiteral("The store %1 is too large to be read"), path);
    if (struct stat journal {}; rule.refuseAnyJournal && hasJournal(path, journal))
        return snapshotError(EBUSY, QStringLiteral("2D84F1A6-0C5B-4E39-97D2-B6E13A80C5F7"),
                             QStringLiteral("The store %1 has a journal beside it that the "
                                            "daemon didn't write: refused"),
                             path);
    Result<UniqueFd> source = openExaminedFile(*examined, path);
    if (!source.ok()) return source.error();
    if (!takeSharedLock(source->get()))
        return snapshotError(EBUSY, QStringLiteral("9C2E5A71-4B0D-4E38-B6F9-13A7D8C0E24F"),
                             QStringLiteral("The store %1 stayed locked by a writer"), path);
    // Looked at under the shared lock, when no writer can begin changing the store's file.
    if (hasHotJournal(source->get(), path))
        return snapshotError(EBUSY, QStringLiteral("E07B3F94-6D1A-4C25-8A3E-F4D2619B7C50"),
                             QStringLiteral("The store %1 has a write cut short"), path);

    const QByteArray nativeCopy = QFile::encodeName(copyPath);
    // O_EXCL makes an existing file or link at the copy's path an error instead of something to
    // write into.
    UniqueFd target(
        ::open(nativeCopy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.isValid())
        return snapshotError(errno, QStringLiteral("4A8D1C36-B59E-4F07-92C3-D6E0A7B5F148"),
                             QStringLiteral("Couldn't make a copy of the store %1"), path);
    const SparseCopyResult copied =
        copySparse(source->get(), target.get(), rule.maxSize, rule.maxData);
    // A partial copy is deleted here, so the caller has a file to delete only after success.
    if (copied.error != 0) {
        ::unlink(nativeCopy.constData());
        return snapshotError(copied.error, QStringLiteral("B3F60E2D-7C14-4A89-8D5B-0E9C3A71F6D2"),
                             copied.error == EFBIG
                                 ? QStringLiteral("The store %1 holds more than the daemon copies")
                                 : QStringLiteral("Couldn't copy the store %1"),
                             path);
    }
    // Can be less than the store's length: 1 MiB with a single 4096-byte block that isn't zeros
    // answers 4096.
    return copied.written;
}

} // namespace vorn::daemon
