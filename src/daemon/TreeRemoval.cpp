/*
 * Removes a tree depth first, naming each entry relative to an open descriptor of its folder.
 * removeTree opens the parent of the path and hands the last component to removeEntry, which calls
 * itself on the entries of a folder before removing the folder. Failures travel up as errno values
 * and become an Error with the path at the top.
 */
#include "daemon/TreeRemoval.h"

#include "core/util/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// Deeper trees than this are left in part: nothing the daemon makes is more than a few deep.
constexpr int kMaxDepth = 128;

// Empties the folder `name` of `parent` and removes it: 0, or the errno of the first failure.
int removeEntry(int parent, const char* name, int depth) {
    // Tried as a non-folder first, which removes files and links without opening them. A folder is
    // refused with EISDIR on Linux, EPERM by POSIX; an entry that has vanished counts as removed.
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (depth >= kMaxDepth) return ELOOP;
    UniqueFd folder(
        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!folder.isValid()) return errno;
    // fdopendir takes over the descriptor it gets and closedir closes it, so the listing has a
    // duplicate and `folder` stays usable for the entries.
    const int listFd = ::dup(folder.get());
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0) ::close(listFd);
        return errno;
    }
    int failure = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // A failure doesn't end the loop: the other entries are still deleted, and the first errno
        // is kept.
        if (const int failed = removeEntry(folder.get(), entry->d_name, depth + 1);
            failed != 0 && failure == 0)
            failure = failed;
    }
    ::closedir(listing);
    // Something is still inside, so removing the folder would only replace the real cause with
    // ENOTEMPTY.
    if (failure != 0) return failure;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
    return 0;
}

} // namespace

Status removeTree(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // "/a/b/c" splits into "/a/b" and "c"; "/c" has its slash at 0 and gives "/" and "c".
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parentPath = slash > 0 ? native.left(slash) : QByteArray("/");
    const QByteArray name = native.mid(slash + 1);
    UniqueFd parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid()) {
        if (errno == ENOENT) return {};
        return Error::fromErrno(QStringLiteral("C5E1A7D3-2B84-4F6E-9A0C-7D3F18B2E645"),
                                QStringLiteral("Couldn't open the folder of %1").arg(path))
            .with(QStringLiteral("path"), path);
    }
    if (const int failed = removeEntry(parent.get(), name.constData(), 0); failed != 0)
        return Error::posix(failed, QStringLiteral("8E2B6F04-D1A9-4C73-B5E8-09F4A3C7D126"),
                            QStringLiteral("Couldn't delete %1").arg(path))
            .with(QStringLiteral("path"), path);
    return {};
}

} // namespace vorn::daemon
