/*
 * Serves the monitor's operations over D-Bus. Calls run as slots of the service object on a thread
 * of its own; where the caller matters, its identity is asked from the bus and goes with the
 * request to the monitor or a link, and a refusal travels back as a D-Bus error reply. The monitor
 * and both links are held by reference, so they must outlive the service.
 */
#include "daemon/monitor/MonitorService.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/VendedService.h"
#include "core/util/Log.h"
#include "daemon/monitor/FSMonitor.h"
#include "daemon/monitor/MonitorLinks.h"

#include <QDBusConnectionInterface>
#include <QMetaObject>

namespace vorn::daemon {

MonitorServiceObject::MonitorServiceObject(FSMonitor& monitor, StoreRegistryLink& registry,
                                           ApplicationLocationLink& application)
    : monitor_(monitor), registry_(registry), application_(application) {}

// Works only while a D-Bus call is being handled, since the sender comes from the current message.
// On false the refusal has already been logged and sent and the outputs are untouched, so the
// slots just return.
bool MonitorServiceObject::identifyCaller(uid_t& uid, pid_t& pid) {
    const QString caller = message().service();
    QDBusConnectionInterface* bus = connection().interface();
    // Both questions block the service thread until the bus answers, and either can fail if the
    // caller has left the bus by then.
    const QDBusReply<uint> callerUid = bus->serviceUid(caller);
    const QDBusReply<uint> callerPid = bus->servicePid(caller);
    if (!callerUid.isValid() || !callerPid.isValid()) {
        refuse(Error::posix(EPERM, QStringLiteral("3E8C5B17-A902-4D6F-B1E4-7C09D2A5F863"),
                            QStringLiteral("The bus doesn't know the caller %1").arg(caller)));
        return false;
    }
    uid = callerUid.value();
    pid = static_cast<pid_t>(callerPid.value());
    return true;
}

// The log gets the error's full text, the caller only its description.
void MonitorServiceObject::refuse(const Error& error) {
    logMessage(error.toString());
    if (calledFromDBus()) sendErrorReply(ipc::kMonitorRefusedError, error.description());
}

// `pid` is what the caller claims, while caller.pid is what the bus reports; the monitor gets
// both.
void MonitorServiceObject::engineFinishedWithPid(int pid) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return;
    if (Status done = monitor_.engineFinishedWithPid(caller, pid); !done.ok()) refuse(done.error());
}

void MonitorServiceObject::stopMonitoringRoots(const QStringList& rootUUIDs) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return;
    monitor_.stopMonitoringRoots(caller, rootUUIDs);
}

QString MonitorServiceObject::startNewRunWithRoot(const QString& rootUUID, int enginePid,
                                                  const QString& owningStorePath,
                                                  const QString& rootPath) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return {};
    Result<QString> store =
        monitor_.startNewRunWithRoot(caller, rootUUID, enginePid, owningStorePath, rootPath);
    if (!store.ok()) {
        refuse(store.error());
        // This empty string isn't sent: the error reply has already answered the call.
        return {};
    }
    return *store;
}

void MonitorServiceObject::enginePidRunningScript(int pid, const QString& scriptUUID) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return;
    if (Status done = monitor_.enginePidRunningScript(caller, pid, scriptUUID); !done.ok())
        refuse(done.error());
}

void MonitorServiceObject::refreshStoreAtPath(const QString& path) {
    registry_.refreshStoreAtPath(path);
}

void MonitorServiceObject::registerStoreLocation(const QString& path) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return;
    registry_.registerStoreLocation(path, caller.uid);
}

void MonitorServiceObject::registerAppLocation(const QString& path) {
    MonitorCaller caller;
    if (!identifyCaller(caller.uid, caller.pid)) return;
    application_.setApplicationLocation(path, caller.uid);
}

Result<std::unique_ptr<MonitorService>>
MonitorService::start(FSMonitor& monitor, StoreRegistryLink& registry,
                      ApplicationLocationLink& application) {
    std::unique_ptr<MonitorService> service(new MonitorService());
    // Made without a parent, because Qt doesn't move an object that has one to another thread.
    service->object_ = new MonitorServiceObject(monitor, registry, application);
    service->thread_.setObjectName(QStringLiteral("vornd monitor service"));
    service->object_->moveToThread(&service->thread_);
    // The object is deleted on its own thread as that thread ends, so nothing else may delete it.
    QObject::connect(&service->thread_, &QThread::finished, service->object_,
                     &QObject::deleteLater);
    // Runs before the name is taken, so that the first call finds an event loop ready to handle
    // it.
    service->thread_.start();
    Result<std::unique_ptr<ipc::VendedService>> vended = ipc::VendedService::vend(
        ipc::BusKind::System, ipc::kVorndMonitorService, ipc::kVorndMonitorPath, service->object_,
        QDBusConnection::ExportAllSlots);
    if (!vended.ok()) {
        logMessage(QStringLiteral("Couldn't start monitor server!"));
        // Returning drops `service`, whose destructor stops the thread and with it frees the
        // object.
        return vended.error();
    }
    service->vended_ = std::move(*vended);
    logMessage(QStringLiteral("vornd monitor server running"));
    return service;
}

MonitorService::~MonitorService() {
    // The bus side goes first, while the object it serves still exists. Then wait() lets a running
    // slot finish; destroying a QThread that still runs would abort the process.
    vended_.reset();
    thread_.quit();
    thread_.wait();
    logMessage(QStringLiteral("vornd monitor server exiting"));
}

} // namespace vorn::daemon
