#include "engine/runlog/AppendOnlyFile.h"

#include "core/util/Log.h"
#include "core/util/OwnedFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

std::optional<FileOwner> ownerOfFile(const QString& path) {
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileOwner{st.st_uid, st.st_gid};
}

bool AppendOnlyFile::create(const QString& path, std::optional<FileOwner> owner) {
    close();
    const QFileInfo info(path);
    const Result<UniqueFd> folder = openOwnedFolder(
        info.absolutePath(), owner ? std::optional<uid_t>(owner->uid) : std::nullopt,
        QStringLiteral("227ECFAF-F884-4C3C-8CC3-2FD8BC650FBF"));
    if (!folder) {
        errno = folder.error().code();
        return false;
    }
    // Not truncated on opening: only a plain file with no other name may be emptied, so a
    // hard link to someone else's file or a FIFO put in its place is refused.
    UniqueFd fd(openat(folder->get(), QFile::encodeName(info.fileName()).constData(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0700));
    if (!fd.isValid()) return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        errno = EINVAL;
        return false;
    }
    // A new, empty file is left as it is: on ext4, emptying a file makes its last close wait
    // until the blocks written since are allocated, and the run's end waits on that close.
    if (st.st_size != 0 && ftruncate(fd.get(), 0) != 0) return false;
    fd_ = std::move(fd);
    path_ = path;
    size_ = 0;
    setOwnerAndMode(owner);
    return true;
}

void AppendOnlyFile::setOwnerAndMode(std::optional<FileOwner> owner) {
    if (!isOpen()) return;
    if (fchmod(fd_.get(), 0700) != 0 || (owner && fchown(fd_.get(), owner->uid, owner->gid) != 0))
        logMessage(QStringLiteral("Couldn't give %1 mode 0700 and the store's owner (%2)")
                       .arg(path_)
                       .arg(errno));
}

std::uint64_t AppendOnlyFile::stage(std::initializer_list<std::string_view> parts) {
    const std::uint64_t offset = size_ + staged_.size();
    for (std::string_view part : parts)
        staged_.append(part);
    return offset;
}

void AppendOnlyFile::unstage(std::uint64_t offset) {
    if (offset >= size_ && offset - size_ < staged_.size())
        staged_.resize(std::size_t(offset - size_));
}

AppendOnlyFile::Outcome AppendOnlyFile::append(std::initializer_list<std::string_view> parts) {
    const std::uint64_t offset = stage(parts);
    Outcome outcome = flushStaged();
    if (!outcome.ok) unstage(offset);
    outcome.offset = offset;
    return outcome;
}

AppendOnlyFile::Outcome AppendOnlyFile::flushStaged() {
    Outcome outcome{.offset = size_};
    if (!isOpen()) {
        outcome.error = EBADF;
        return outcome;
    }
    const std::size_t total = staged_.size();
    while (outcome.bytesWritten < total) {
        const ssize_t n = pwrite(fd_.get(), staged_.data() + outcome.bytesWritten,
                                 total - outcome.bytesWritten, off_t(size_ + outcome.bytesWritten));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outcome.error = n < 0 ? errno : ENOSPC;
            // Cut back what did land, so the next write starts where this one should have.
            if (outcome.bytesWritten > 0 && ftruncate(fd_.get(), off_t(size_)) != 0)
                logMessage(
                    QStringLiteral("Couldn't cut %1 back to %2 bytes after a failed write (%3)")
                        .arg(path_)
                        .arg(size_)
                        .arg(errno));
            return outcome;
        }
        outcome.bytesWritten += std::size_t(n);
    }
    size_ += total;
    staged_.clear();
    outcome.ok = true;
    return outcome;
}

void AppendOnlyFile::close() {
    fd_.reset();
    size_ = 0;
    staged_.clear();
}

} // namespace vorn::engine
