#include "app/daemon/DaemonMessages.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/RemoteService.h"

namespace vorn::app::daemonMessages {

namespace {
// Posted without asking first whether the daemon is there: a message to a name nobody owns
// is dropped by the bus, and the question would be a blocking call on every save.
void post(const QString& method, const QVariant& argument) {
    const ipc::RemoteService monitor(
        ipc::ServiceAddress{ipc::BusKind::System, ipc::kVorndMonitorService, ipc::kVorndMonitorPath,
                            ipc::kVorndMonitorInterface});
    (void)monitor.post(method, {argument});
}
} // namespace

void registerStoreLocation(const QString& storePath) {
    post(ipc::kRegisterStoreLocationMethod, storePath);
}

void registerAppLocation(const QString& applicationPath) {
    post(ipc::kRegisterAppLocationMethod, applicationPath);
}

void refreshStoreAtPath(const QString& storePath) {
    post(ipc::kRefreshStoreAtPathMethod, storePath);
}

void stopMonitoringRoots(const QStringList& rootUUIDs) {
    post(ipc::kStopMonitoringRootsMethod, rootUUIDs);
}

} // namespace vorn::app::daemonMessages
