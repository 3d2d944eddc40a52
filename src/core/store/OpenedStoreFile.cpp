#include "core/store/OpenedStoreFile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn::store {

Result<std::shared_ptr<const OpenedStoreFile>> OpenedStoreFile::open(const QString& path,
                                                                     Access access) {
    auto failed = [&path](int code, const QString& loc, const QString& what) {
        return Error::posix(code, loc, what.arg(path)).with(QStringLiteral("path"), path);
    };
    // A NUL would end the name the system opens before the name given ends.
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return failed(EINVAL, QStringLiteral("C7A41E58-0B39-4D6F-9E82-35F1B0D6A4C9"),
                      QStringLiteral("%1 isn't an absolute path to a store"));
    std::shared_ptr<OpenedStoreFile> file(new OpenedStoreFile());
    file->path_ = path;
    file->access_ = access;
    const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
    file->fd_.reset(::open(QFile::encodeName(path).constData(),
                           mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file->fd_.isValid())
        return failed(errno, QStringLiteral("4E0D9B27-A6C1-4F85-B3E2-7D95C1A08F36"),
                      QStringLiteral("Couldn't open the store %1"));
    struct stat status {};
    if (::fstat(file->fd_.get(), &status) != 0)
        return failed(errno, QStringLiteral("9B62F0D4-1E7A-4C38-85F9-A2D04E6B3C17"),
                      QStringLiteral("Couldn't examine the store %1"));
    if (!S_ISREG(status.st_mode))
        return failed(EINVAL, QStringLiteral("2F8C5A16-D0B4-4E97-A13C-6B7E92F04D58"),
                      QStringLiteral("The store %1 isn't a regular file"));
    ::fcntl(file->fd_.get(), F_SETFL, ::fcntl(file->fd_.get(), F_GETFL) & ~O_NONBLOCK);
    file->owner_ = status.st_uid;
    file->group_ = status.st_gid;
    return std::shared_ptr<const OpenedStoreFile>(std::move(file));
}

QByteArray OpenedStoreFile::sqliteUri() const {
    return "file:" + QUrl::toPercentEncoding(QFile::encodeName(path_), "/") +
           "?vorn_fd=" + QByteArray::number(fd_.get()) +
           "&vorn_owner=" + QByteArray::number(owner_);
}

} // namespace vorn::store
