/*
 * Builds the addresses of the daemon's two system-bus services and the paths of the monitor-data
 * stores. The pair returning an optional wraps the plain pair and drops the service when nobody
 * owns its name, which takes a question to the bus; the plain pair only hands over an address and
 * a timeout. Store paths grow from the system support folder through the owner's uid to the UUID.
 */
#include "core/ipc/DaemonConnection.h"

#include "core/ipc/BusNames.h"
#include "core/util/Paths.h"

#include <cerrno>

namespace vorn::ipc {

namespace {
std::optional<RemoteService> ifPresent(RemoteService service) {
    if (!service.isPresent()) return std::nullopt;
    return service;
}

} // namespace

std::optional<RemoteService> vorndMonitor() {
    return ifPresent(vorndMonitorService());
}

std::optional<RemoteService> vorndStatusServer() {
    return ifPresent(vorndStatusService());
}

RemoteService vorndMonitorService(int timeoutMs) {
    return RemoteService(ServiceAddress{BusKind::System, kVorndMonitorService, kVorndMonitorPath,
                                        kVorndMonitorInterface},
                         timeoutMs);
}

RemoteService vorndStatusService(int timeoutMs) {
    return RemoteService(ServiceAddress{BusKind::System, kVorndStatusService, kVorndStatusPath,
                                        kVorndStatusInterface},
                         timeoutMs);
}

QString monitorDataFolder() {
    return paths::systemSupportFolder() + QStringLiteral("/Stillpass Data");
}

QString monitorDataUserFolder(uid_t storeOwner) {
    return monitorDataFolder() + QLatin1Char('/') + QString::number(storeOwner);
}

Result<QString> monitorDataStorePathForStoreUUID(const QString& storeUUID, uid_t storeOwner) {
    // The UUID becomes the last path component. Without this check "../0/x" would lead out of the
    // owner's folder: for uid 1000 it would reach "Stillpass Data/0/x".
    if (storeUUID.isEmpty() || storeUUID == QLatin1String(".") ||
        storeUUID == QLatin1String("..") || storeUUID.contains(QLatin1Char('/')) ||
        storeUUID.contains(QChar(0)))
        return Error::posix(EINVAL, QStringLiteral("BC324705-DE68-467C-B76C-55C4EBC7EE00"),
                            QStringLiteral("Not a monitor-data store UUID: \"%1\"").arg(storeUUID));
    return monitorDataUserFolder(storeOwner) + QLatin1Char('/') + storeUUID;
}

} // namespace vorn::ipc
