#include "engine/items/FolderDescendants.h"

#include "core/util/NameBytes.h"
#include "core/util/UniqueFd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vorn::engine {

namespace {

const QString kOpenFolderLoc = QStringLiteral("17B248FF-893C-4D29-8006-8F066213B63F");
const QString kReadFolderLoc = QStringLiteral("550B6E01-859B-436D-9DED-964F5022AC36");
const QString kStatLoc = QStringLiteral("67FDA23E-4B93-4BEB-9CEE-BEA7CE91A154");

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

CopyKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return CopyKind::File;
    if (S_ISDIR(mode)) return CopyKind::Folder;
    if (S_ISLNK(mode)) return CopyKind::Link;
    return CopyKind::Special;
}

QString describe(const QStringList& components, const QString& top) {
    return components.isEmpty() ? top : top + QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// Walks the folder open at fd (taken over); components holds the names down to it and is
// restored on return. stopped turns true when the visitor asked to stop.
Status walkOpenFolder(UniqueFd fd, QStringList& components, const QString& top,
                      const DescendantVisitor& visit, bool& stopped) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir)
        return Error::fromErrno(
            kReadFolderLoc,
            QStringLiteral("Couldn't read the folder \"%1\".").arg(describe(components, top)));
    fd.release();
    const int dirFd = ::dirfd(dir.get());
    CopyFacts facts;
    facts.exists = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return Error::fromErrno(kReadFolderLoc,
                                        QStringLiteral("Couldn't read the folder \"%1\".")
                                            .arg(describe(components, top)));
            return {};
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            components.append(nameBytesToText(name));
            const Error error = Error::fromErrno(
                kStatLoc,
                QStringLiteral("Couldn't look at \"%1\".").arg(describe(components, top)));
            components.removeLast();
            return error;
        }
        facts.kind = kindOfMode(st.st_mode);
        facts.modDate = QDateTime::fromMSecsSinceEpoch(
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
        components.append(nameBytesToText(name));
        Status walked;
        if (!visit(components, facts)) {
            stopped = true;
        } else if (facts.kind == CopyKind::Folder) {
            UniqueFd child(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.isValid())
                walked = walkOpenFolder(std::move(child), components, top, visit, stopped);
            else if (errno != ENOENT)
                walked = Error::fromErrno(kOpenFolderLoc,
                                          QStringLiteral("Couldn't open the folder \"%1\".")
                                              .arg(describe(components, top)));
        }
        components.removeLast();
        if (!walked || stopped) return walked;
    }
}

} // namespace

Status walkFolderDescendants(const QString& folderPath, const DescendantVisitor& visit) {
    UniqueFd fd(::open(QFile::encodeName(folderPath).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return Error::fromErrno(kOpenFolderLoc,
                                QStringLiteral("Couldn't open the folder \"%1\".").arg(folderPath));
    QStringList components;
    bool stopped = false;
    return walkOpenFolder(std::move(fd), components, folderPath, visit, stopped);
}

} // namespace vorn::engine
