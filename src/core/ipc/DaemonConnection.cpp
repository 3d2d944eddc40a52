#include "core/ipc/DaemonConnection.h"

#include "core/ipc/BusNames.h"
#include "core/util/Paths.h"

#include <cerrno>

namespace vorn::ipc {

namespace {
std::optional<RemoteService> daemonService(const QString& name, const QString& path,
                                           const QString& interface) {
    RemoteService service(ServiceAddress{BusKind::System, name, path, interface});
    if (!service.isPresent()) return std::nullopt;
    return service;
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

QString monitorDataUserFolder(uid_t storeOwner) {
    return monitorDataFolder() + QLatin1Char('/') + QString::number(storeOwner);
}

Result<QString> monitorDataStorePathForStoreUUID(const QString& storeUUID, uid_t storeOwner) {
    if (storeUUID.isEmpty() || storeUUID == QLatin1String(".") ||
        storeUUID == QLatin1String("..") || storeUUID.contains(QLatin1Char('/')) ||
        storeUUID.contains(QChar(0)))
        return Error::posix(EINVAL, QStringLiteral("BC324705-DE68-467C-B76C-55C4EBC7EE00"),
                            QStringLiteral("Not a monitor-data store UUID: \"%1\"").arg(storeUUID));
    return monitorDataUserFolder(storeOwner) + QLatin1Char('/') + storeUUID;
}

} // namespace vorn::ipc
