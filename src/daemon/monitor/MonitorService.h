#pragma once

#include "core/util/Result.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace vorn::ipc {
class VendedService;
}

namespace vorn::daemon {

class FSMonitor;
class StoreRegistryLink;
class ApplicationLocationLink;

// The object behind "org.vorn.vornd.monitor": the seven operations, each checked against the
// caller the bus vouches for, then handed to the monitor, the registry or the scheduler.
class MonitorServiceObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public:
    MonitorServiceObject(FSMonitor& monitor, StoreRegistryLink& registry,
                         ApplicationLocationLink& application);

public slots:
    void engineFinishedWithPid(int pid);
    void stopMonitoringRoots(const QStringList& rootUUIDs);
    QString startNewRunWithRoot(const QString& rootUUID, int enginePid,
                                const QString& owningStorePath, const QString& rootPath);
    void enginePidRunningScript(int pid, const QString& scriptUUID);
    void refreshStoreAtPath(const QString& path);
    void registerStoreLocation(const QString& path);
    Q_NOREPLY void registerAppLocation(const QString& path);

private:
    bool identifyCaller(uid_t& uid, pid_t& pid);
    void refuse(const Error& error);

    FSMonitor& monitor_;
    StoreRegistryLink& registry_;
    ApplicationLocationLink& application_;
};

// Serves the monitor on the system bus from a thread of its own.
class MonitorService {
public:
    // Fails when the name can't be taken (another daemon holds it) or there is no bus.
    static Result<std::unique_ptr<MonitorService>>
    start(FSMonitor& monitor, StoreRegistryLink& registry, ApplicationLocationLink& application);
    ~MonitorService();
    MonitorService(const MonitorService&) = delete;
    MonitorService& operator=(const MonitorService&) = delete;

private:
    MonitorService() = default;
    QThread thread_;
    MonitorServiceObject* object_ = nullptr;
    std::unique_ptr<ipc::VendedService> vended_;
};

} // namespace vorn::daemon
