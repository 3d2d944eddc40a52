/*
 * Walks a folder tree depth first and shows the objects it finds to a visitor. walkFolder reads
 * the entries of one open folder; visitEntry looks at one entry, calls the visitor and, for a
 * plain folder, calls walkFolder again. The path and the components are shared by the whole walk
 * and grow and shrink by one name around an entry. A visitor's no travels up through stopped_ with
 * a success status, an error through the returned status.
 */
#include "engine/items/FolderDescendants.h"

#include "core/util/NameBytes.h"
#include "core/util/UniqueFd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vorn::engine {

namespace {

const QString kOpenFolderLoc = QStringLiteral("17B248FF-893C-4D29-8006-8F066213B63F");
const QString kReadFolderLoc = QStringLiteral("550B6E01-859B-436D-9DED-964F5022AC36");
const QString kStatLoc = QStringLiteral("67FDA23E-4B93-4BEB-9CEE-BEA7CE91A154");

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

fs::ItemKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return fs::ItemKind::File;
    if (S_ISDIR(mode)) return fs::ItemKind::Folder;
    if (S_ISLNK(mode)) return fs::ItemKind::Link;
    return fs::ItemKind::Special;
}

// One walk below a folder: where it stands (the names down from the folder, and the same as a
// native path), and whether the visitor asked to stop.
class DescendantWalk {
public:
    // Keeps only a reference to the visitor, which must outlive the walk.
    DescendantWalk(const QString& folderPath, const DescendantVisitor& visit)
        : nativePath_(QFile::encodeName(folderPath).toStdString()), visit_(visit) {}

    Status walkFolder(UniqueFd fd);
    // Uses errno as it stands, so it must come straight after the call that failed, while
    // nativePath_ still names the object.
    Status failure(const QString& loc, const QString& what) const {
        return Error::fromErrno(loc, what.arg(QFile::decodeName(nativePath_.c_str())));
    }

private:
    Status visitEntry(int dirFd, const char* name);
    // A folder below is a package when its attributes say so; a package counts as one object
    // with its content's date and is not entered, like the item it is.
    Status readPackage(CopyFacts& facts);

    std::string nativePath_;
    QStringList components_;
    const DescendantVisitor& visit_;
    bool stopped_ = false;
};

Status DescendantWalk::walkFolder(UniqueFd fd) {
    // Once fdopendir succeeds the stream owns the descriptor, so fd gives it up next, or it would
    // be closed twice. If it fails, fd still closes it. One descriptor stays open per level of
    // depth.
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir) return failure(kReadFolderLoc, QStringLiteral("Couldn't read the folder \"%1\"."));
    fd.release();
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return failure(kReadFolderLoc, QStringLiteral("Couldn't read the folder \"%1\"."));
            return {};
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The length to cut back to: "/a/b" is 4 bytes, the entry "c" makes it "/a/b/c" with 6,
        // and the resize returns it to 4, also after an error or a stop.
        const std::size_t parentLength = nativePath_.size();
        nativePath_.append(1, '/').append(name);
        components_.append(nameBytesToText(name));
        const Status visited = visitEntry(::dirfd(dir.get()), name);
        components_.removeLast();
        nativePath_.resize(parentLength);
        if (!visited || stopped_) return visited;
    }
}

Status DescendantWalk::visitEntry(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Status()
                               : failure(kStatLoc, QStringLiteral("Couldn't look at \"%1\"."));
    CopyFacts facts;
    facts.exists = true;
    facts.kind = kindOfMode(st.st_mode);
    // Whole milliseconds, the rest dropped: 5 s and 250,900,000 ns give 5000 + 250 = 5250.
    facts.modDate = ComparedDate::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                      st.st_mtim.tv_nsec / 1000000);
    if (facts.kind == fs::ItemKind::Folder) {
        const Status read = readPackage(facts);
        if (!read) {
            const bool vanished =
                read.error().domain() == errorDomain::posix && read.error().code() == ENOENT;
            return vanished ? Status() : read;
        }
    }
    if (!visit_(components_, facts)) {
        stopped_ = true;
        return {};
    }
    if (!facts.isPlainFolder()) return {};
    // Opened by name within the parent's descriptor. If a link has taken the folder's place since
    // the look above, O_NOFOLLOW makes the open fail instead of leading the walk elsewhere.
    UniqueFd child(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.isValid()) return walkFolder(std::move(child));
    return errno == ENOENT
               ? Status()
               : failure(kOpenFolderLoc, QStringLiteral("Couldn't open the folder \"%1\"."));
}

Status DescendantWalk::readPackage(CopyFacts& facts) {
    Result<fs::ItemAttributes> attributes = fs::ItemAttributes::fromNativePath(nativePath_.c_str());
    if (!attributes) return attributes.error();
    // Only a package has its date replaced; a plain folder keeps the one from fstatat.
    if (attributes->isPackage()) {
        facts.isPackage = true;
        facts.modDate = attributes->modTime().toComparedDate();
    }
    return {};
}

} // namespace

Status walkFolderDescendants(const QString& folderPath, const DescendantVisitor& visit) {
    DescendantWalk walk(folderPath, visit);
    // A missing top folder is an error, unlike one that vanishes further down.
    UniqueFd fd(::open(QFile::encodeName(folderPath).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return walk.failure(kOpenFolderLoc, QStringLiteral("Couldn't open the folder \"%1\"."));
    return walk.walkFolder(std::move(fd));
}

} // namespace vorn::engine
