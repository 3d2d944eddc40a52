#include "core/util/RootOwnedPath.h"

#include "core/util/UniqueFd.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn {

namespace {

const QString kLoc = QStringLiteral("6F834726-801F-4D8F-AF81-0155BD92F77D");

Error unsafe(const QString& part, const QString& why) {
    return Error::posix(EPERM, kLoc,
                        QStringLiteral("%1 is not a root-owned install place: %2").arg(part, why));
}

bool writableByOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

Status requireRootOwnedInstallPath(const QString& path, const FileIdentity* identity) {
    if (!path.startsWith(QLatin1Char('/')))
        return unsafe(path, QStringLiteral("the path is not absolute"));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return unsafe(path, QStringLiteral("no file is named"));
    if (parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral("..")))
        return unsafe(path, QStringLiteral("the path is not plain"));

    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QString reached = QStringLiteral("/");
    for (qsizetype i = 0;; ++i) {
        struct stat st {};
        if (!folder.isValid() || ::fstat(folder.get(), &st) != 0)
            return Error::fromErrno(kLoc, QStringLiteral("Couldn't look at %1").arg(reached));
        const bool isFile = i == parts.size();
        if (st.st_uid != 0) return unsafe(reached, QStringLiteral("not owned by root"));
        if (isFile) {
            if (!S_ISREG(st.st_mode)) return unsafe(reached, QStringLiteral("not a plain file"));
            if (writableByOthers(st)) return unsafe(reached, QStringLiteral("others may write it"));
            if (identity && (st.st_dev != identity->device || st.st_ino != identity->inode))
                return unsafe(reached, QStringLiteral("not the file that was opened"));
            return {};
        }
        // Sticky: others may add entries here but can't rename or remove root's.
        if (writableByOthers(st) && !(st.st_mode & S_ISVTX))
            return unsafe(reached, QStringLiteral("others may write it"));

        const QByteArray name = QFile::encodeName(parts.at(i));
        const bool last = i + 1 == parts.size();
        const int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
        folder = UniqueFd(::openat(folder.get(), name.constData(), flags));
        reached =
            (reached == QLatin1String("/") ? reached : reached + QLatin1Char('/')) + parts.at(i);
        if (!folder.isValid() && (errno == ELOOP || errno == ENOTDIR))
            return unsafe(reached, QStringLiteral("a link or not a folder"));
    }
}

} // namespace vorn
