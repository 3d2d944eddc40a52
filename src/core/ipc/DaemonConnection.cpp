#include "core/ipc/DaemonConnection.h"

#include "core/ipc/BusNames.h"
#include "core/util/Paths.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::ipc {

namespace {
std::optional<RemoteService> daemonService(const QString& name, const QString& path,
                                           const QString& interface) {
    RemoteService service(ServiceAddress{BusKind::System, name, path, interface});
    if (!service.isPresent()) return std::nullopt;
    return service;
}

// Creates the folder with exactly this owner and mode; an existing folder is left as it is.
// Failures are not reported: opening a store in it fails later and says so.
void makeFolder(const QString& folder, mode_t mode) {
    const QByteArray path = folder.toLocal8Bit();
    if (::mkdir(path.constData(), 0700) != 0) return;
    if (::chown(path.constData(), 0, 0) != 0) {
        // not root: the folder stays the creator's, which is all such a process can do
    }
    ::chmod(path.constData(), mode);
}
} // namespace

std::optional<RemoteService> vorndMonitor() {
    return daemonService(kVorndMonitorService, kVorndMonitorPath, kVorndMonitorInterface);
}

std::optional<RemoteService> vorndStatusServer() {
    return daemonService(kVorndStatusService, kVorndStatusPath, kVorndStatusInterface);
}

QString monitorDataFolder() {
    return paths::systemSupportFolder() + QStringLiteral("/Stillpass Data");
}

Result<QString> monitorDataStorePathForStoreUUID(const QString& storeUUID) {
    if (storeUUID.isEmpty() || storeUUID == QLatin1String(".") ||
        storeUUID == QLatin1String("..") || storeUUID.contains(QLatin1Char('/')) ||
        storeUUID.contains(QChar(0)))
        return Error::posix(EINVAL, QStringLiteral("BC324705-DE68-467C-B76C-55C4EBC7EE00"),
                            QStringLiteral("Not a monitor-data store UUID: \"%1\"").arg(storeUUID));
    const QString folder = monitorDataFolder();
    if (!QDir(folder).exists() &&
        !paths::applicationSupportDir(paths::FolderDomain::Local).isEmpty())
        makeFolder(folder, 01777);
    return folder + QLatin1Char('/') + storeUUID;
}

} // namespace vorn::ipc
