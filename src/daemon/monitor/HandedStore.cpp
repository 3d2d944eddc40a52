/*
 * Carries a store out to its owner's folder as a fresh copy and brings the engine's result back as
 * another copy, so the two sides never share a file. Handing out works from a descriptor the
 * caller already holds; taking back ends by deleting the engine's copy, whether or not the copying
 * succeeded.
 */
#include "daemon/monitor/HandedStore.h"

#include "core/ipc/DaemonConnection.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "daemon/userstores/SparseCopy.h"
#include "daemon/userstores/StoreSnapshot.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// The result is dropped because a name that isn't there is a normal case.
void unlinkQuietly(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace

Result<std::uint64_t> handStoreToEngine(int own, const QString& storeUUID, uid_t owner,
                                        gid_t group) {
    // This path serves the error messages; the file itself is made and deleted relative to the
    // `folder` descriptor.
    Result<QString> path = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    if (!path.ok()) return path.error();
    Result<UniqueFd> folder = prepareMonitorDataFolder(owner);
    if (!folder.ok()) return folder.error();
    const QByteArray name = QFile::encodeName(storeUUID);
    // With O_EXCL a name already taken is an error, so this failure returns without deleting
    // anything. From here on, owner and mode are set through the descriptor, whatever happens to
    // the name meanwhile.
    UniqueFd copy(::openat(folder->get(), name.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.isValid())
        return Error::fromErrno(QStringLiteral("6F3A0D18-C92B-4E57-8B41-D07E5A9C2F36"),
                                QStringLiteral("Couldn't make the store %1 for the engine")
                                    .arg(*path));
    // Used only once the file has been made here, so the name it deletes was created by this call.
    // The error number comes in by value, before unlinkat can change errno.
    const auto failed = [&](int code, const QString& loc, const QString& what) -> Error {
        ::unlinkat(folder->get(), name.constData(), 0);
        return Error::posix(code, loc, what.arg(*path)).with(QStringLiteral("path"), *path);
    };
    const SparseCopyResult copied = copySparse(own, copy.get(), UINT64_MAX, UINT64_MAX);
    if (copied.error != 0)
        return failed(copied.error, QStringLiteral("A2E84C05-19D7-4B6E-93F0-5C1B7D2E86A4"),
                      QStringLiteral("Couldn't copy a store into %1"));
    // Not root (a test, a tool): the copy stays its maker's, who is then its owner.
    if (::fchown(copy.get(), owner, group) != 0 && ::geteuid() == 0)
        return failed(errno, QStringLiteral("B54BA669-8E92-475C-ADCE-ABC1F9FC9011"),
                      QStringLiteral("Couldn't give the store %1 to its owner"));
    // The umask may have removed bits from the mode given to openat; this sets it exactly.
    if (::fchmod(copy.get(), 0600) != 0)
        return failed(errno, QStringLiteral("9FE4E9CD-86B7-40C8-A9F4-25BAEB27C430"),
                      QStringLiteral("Couldn't set the mode of the store %1"));
    return copied.size;
}

Status takeBackHandedStore(const QString& storeUUID, uid_t owner, std::uint64_t maxSize) {
    Result<QString> handed = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    if (!handed.ok()) return handed.error();
    Result<QString> own = daemonMonitorStorePath(storeUUID);
    if (!own.ok()) return own.error();
    Status taken = prepareDaemonMonitorDataFolder();
    if (taken.ok()) {
        // A file of that name left in the daemon's folder is the daemon's own, from before the
        // store was handed: the engine's copy replaces it.
        unlinkQuietly(*own);
        // One limit serves both length and data: with `maxSize` 4096, a sparse file 8192 bytes
        // long is refused even if it holds only 100 bytes of data.
        const SnapshotRule rule{.file = {.owner = owner, .rootToo = true, .singleName = true},
                                .maxSize = maxSize,
                                .maxData = maxSize,
                                .refuseAnyJournal = true};
        // The error is kept rather than returned at once, so that the engine's copy is still
        // discarded below.
        if (Result<std::uint64_t> copied = takeStoreSnapshot(*handed, rule, *own); !copied.ok())
            taken = copied.error();
    }
    discardHandedStore(storeUUID, owner);
    return taken;
}

void discardHandedStore(const QString& storeUUID, uid_t owner) {
    // Names in the owner's folder, which the owner may have replaced with anything: deleting a
    // name never follows a link.
    if (Result<QString> handed = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
        handed.ok()) {
        // The journal goes first: an interruption between the two leaves a store without its
        // journal, not a journal that a later store of the same name would find beside it.
        unlinkQuietly(*handed + QStringLiteral("-journal"));
        unlinkQuietly(*handed);
    }
}

} // namespace vorn::daemon
