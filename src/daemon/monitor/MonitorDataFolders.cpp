/*
 * Prepares the folders that hold monitor-data stores, going from one open descriptor to the next.
 * Both prepare functions first open or make the shared data folder inside the system support
 * folder, then create their own subfolder relative to that descriptor, so a parent renamed or
 * replaced midway can't redirect the work. Full paths are passed along just for the error
 * messages.
 */
#include "daemon/monitor/MonitorDataFolders.h"

#include "core/ipc/DaemonConnection.h"
#include "core/util/Paths.h"
#include "core/util/UniqueFd.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

// A failed lookup, or a user with no passwd entry, falls back to the group numbered like the user:
// uid 1000 without an entry gives gid 1000, and uid 0 gives 0.
gid_t primaryGroupOf(uid_t uid) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char scratch[4096];
    // getpwuid_r also returns 0 when there is no such user; only `found` tells the two apart.
    if (::getpwuid_r(uid, &entry, scratch, sizeof scratch, &found) == 0 && found)
        return found->pw_gid;
    return uid == 0 ? 0 : static_cast<gid_t>(uid);
}

// The folder at `name` in `parent`, made when missing, given exactly this owner and mode.
Result<UniqueFd> ownedFolder(int parent, const QByteArray& name, uid_t uid, gid_t gid, mode_t mode,
                             const QString& path) {
    // A name that already exists is fine here, whatever it is: the open below sorts out links and
    // files. Starting at 0700 keeps others out of a new folder until its owner and final mode are
    // set.
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return Error::fromErrno(QStringLiteral("2D6F8A31-7C4E-4B9A-8E15-3F0B6C9D2A47"),
                                QStringLiteral("Couldn't make the folder %1").arg(path));
    // Everything after this works on the descriptor, so the folder that is examined is also the
    // one that is changed, even if the name is swapped meanwhile.
    UniqueFd folder(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return Error::fromErrno(QStringLiteral("9C41E07B-2A5D-4F63-B8E9-71D0A4C3F5B2"),
                                QStringLiteral("%1 is not a folder of its own").arg(path));
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        return Error::fromErrno(QStringLiteral("64B3D9E2-0F17-4C8A-95D6-E2A7B1C0F384"),
                                QStringLiteral("Couldn't examine %1").arg(path));
    // Not root (a test, a tool): the folder stays its maker's, which is all it can do.
    if ((st.st_uid != uid || st.st_gid != gid) && ::fchown(folder.get(), uid, gid) != 0 &&
        ::geteuid() == 0)
        return Error::fromErrno(QStringLiteral("B0E5C72A-9D34-4E1F-A6B8-5C2F93D7E061"),
                                QStringLiteral("Couldn't give %1 its owner").arg(path));
    // The mask takes in the set-id and sticky bits, so 01755 counts as different from 0755 and is
    // reset.
    if ((st.st_mode & 07777) != mode && ::fchmod(folder.get(), mode) != 0)
        return Error::fromErrno(QStringLiteral("F7A2C1D9-3B60-48E5-9C27-0D8E4B5A6F13"),
                                QStringLiteral("Couldn't set the mode of %1").arg(path));
    return folder;
}

// "Stillpass Data", made or put right, open.
Result<UniqueFd> prepareDataFolder() {
    const QString support = paths::applicationSupportDir(paths::FolderDomain::Local);
    if (support.isEmpty())
        return Error::posix(ENOENT, QStringLiteral("5A8E3F27-C1B4-4D90-A63E-B72F0C19D854"),
                            QStringLiteral("No system support folder"));
    // The support folder must already exist; only the folders beneath it are made here.
    UniqueFd supportFd(
        ::open(support.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!supportFd.isValid())
        return Error::fromErrno(QStringLiteral("0E6B9D41-7F25-4C38-A1D7-95C3E2B0F6A8"),
                                QStringLiteral("Couldn't open %1").arg(support));
    const QString folder = ipc::monitorDataFolder();
    return ownedFolder(supportFd.get(), QDir(folder).dirName().toLocal8Bit(), 0, 0, 0755, folder);
}

// Users' folders are named by the decimal uid, such as "1000", so this name can't clash with one
// of them.
const QByteArray kDaemonFolderName = QByteArrayLiteral("vornd");

} // namespace

Result<UniqueFd> prepareMonitorDataFolder(uid_t storeOwner) {
    Result<UniqueFd> data = prepareDataFolder();
    if (!data.ok()) return data.error();
    return ownedFolder(data->get(), QByteArray::number(storeOwner), storeOwner,
                       primaryGroupOf(storeOwner), 0700, ipc::monitorDataUserFolder(storeOwner));
}

QString daemonMonitorDataFolder() {
    return ipc::monitorDataFolder() + QLatin1Char('/') + QString::fromLatin1(kDaemonFolderName);
}

Status prepareDaemonMonitorDataFolder() {
    Result<UniqueFd> data = prepareDataFolder();
    if (!data.ok()) return data.error();
    Result<UniqueFd> own =
        ownedFolder(data->get(), kDaemonFolderName, 0, 0, 0700, daemonMonitorDataFolder());
    if (!own.ok()) return own.error();
    return {};
}

// Borrows the name check of the users' store paths: the path answered for uid 0 is dropped, and
// only its success lets the UUID become part of a path here.
Result<QString> daemonMonitorStorePath(const QString& storeUUID) {
    // The same names as in the users' folders.
    Result<QString> checked = ipc::monitorDataStorePathForStoreUUID(storeUUID, 0);
    if (!checked.ok()) return checked.error();
    return daemonMonitorDataFolder() + QLatin1Char('/') + storeUUID;
}

} // namespace vorn::daemon
