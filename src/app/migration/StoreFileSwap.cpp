/*
 * Puts a converted store in the place of the old one while keeping the old one under another name.
 * replaceStoreKeepingOld() first secures the old store through keepOldStore(), by hard link or
 * else by copy, and only then renames the new file over it. The store's path therefore names a
 * complete file throughout, either the old or the new one.
 */
#include "app/migration/StoreFileSwap.h"

#include "core/util/AtomicFile.h"
#include "core/util/FileManagerHandler.h"
#include "core/util/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::app {

namespace {

Error swapError(int code, const QString& errorLoc, const QString& what, const QString& path) {
    return fileManagerError({{QStringLiteral("path"), path},
                             {QStringLiteral("errno"), code},
                             {kErrorDescriptionKey,
                              QStringLiteral("%1 %2: %3")
                                  .arg(what, path, QString::fromLocal8Bit(std::strerror(code)))}})
        .with(kErrorLocKey, errorLoc);
}

// Codes that mean a hard link can't be made here, such as across file systems, so that a copy is
// worth trying; other failures are reported at once.
bool linksUnsupported(int code) {
    return code == EPERM || code == EXDEV || code == EMLINK || code == ENOTSUP ||
           code == EOPNOTSUPP;
}

// The old store under its kept name, replacing an older kept file only once it is there.
Status keepOldStore(const QString& storePath, const QString& keptPath) {
    const QByteArray store = QFile::encodeName(storePath);
    const QByteArray kept = QFile::encodeName(keptPath);
    const QByteArray linking = kept + ".linking";
    ::unlink(linking.constData()); // a leftover of an attempt that was cut short
    // The link gets a temporary name because link() refuses an existing target, whereas the rename
    // below replaces an older kept file in one step.
    if (::link(store.constData(), linking.constData()) != 0) {
        const int code = errno;
        if (!linksUnsupported(code))
            return swapError(code, QStringLiteral("3C2B8E51-6F0A-4D7B-9E14-8A5C0D3F6B27"),
                             QStringLiteral("Couldn't keep the old store as"), keptPath);
        struct stat st {};
        // The copy takes the old store's permission bits, or owner-only access if they can't be
        // read.
        const mode_t mode = ::stat(store.constData(), &st) == 0 ? st.st_mode & 0777 : 0600;
        return copyFileAtomically(storePath, keptPath, {.mode = mode});
    }
    if (::rename(linking.constData(), kept.constData()) != 0) {
        // Saved before unlink(), which may change errno.
        const int code = errno;
        ::unlink(linking.constData());
        return swapError(code, QStringLiteral("A7D40E19-2C6B-4F85-B3A0-5E9C1D72F84B"),
                         QStringLiteral("Couldn't keep the old store as"), keptPath);
    }
    return {};
}

// Syncs the folder, since a rename is an entry in it; a failure is ignored because the swap is
// already made.
void syncFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid()) ::fsync(fd.get());
}

} // namespace

Status replaceStoreKeepingOld(const QString& storePath, const QString& newPath,
                              const QString& keptPath) {
    if (Status kept = keepOldStore(storePath, keptPath); !kept.ok()) return kept;
    const QByteArray store = QFile::encodeName(storePath);
    const QByteArray fresh = QFile::encodeName(newPath);
    struct stat st {};
    // Done before the rename, so the new store never appears at its path with other permissions
    // than were set here.
    if (::stat(store.constData(), &st) == 0) ::chmod(fresh.constData(), st.st_mode & 07777);
    // rename() needs both paths on one file system. If it fails, the old store is still at its
    // path and the kept one stays too.
    if (::rename(fresh.constData(), store.constData()) != 0)
        return swapError(errno, QStringLiteral("E81F6C2A-0B59-4D3E-A6C7-2F4B9D18E035"),
                         QStringLiteral("Couldn't put the new store in place at"), storePath);
    syncFolderOf(storePath);
    return {};
}

} // namespace vorn::app
