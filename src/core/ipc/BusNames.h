#pragma once

#include <QString>

#include <sys/types.h>

namespace vorn::ipc {

// Every name that crosses a bus, in one place, so the three programs agree on them.
inline const QString kBundlePrefix = QStringLiteral("org.vorn");

// One engine process: "org.vorn.engine.pid<pid>" (bus names allow no part that starts with a
// digit).
inline const QString kEngineServiceNamePrefix = kBundlePrefix + QStringLiteral(".engine.pid");
QString engineServiceName(pid_t pid);
// The name of an engine that found its own name owned by another process (any user may own
// engine names, and pids are easy to guess): "org.vorn.engine.pid<pid>.x<suffix>", a random
// suffix of 16 hexadecimal digits that no one can have taken in advance.
inline const QString kEngineServiceNameSuffixMark = QStringLiteral(".x");
QString uniqueEngineServiceName(pid_t pid);

// The server object of an engine process and its protocol.
inline const QString kEngineServerPath = QStringLiteral("/org/vorn/EngineServer");
inline const QString kEngineServerInterface = QStringLiteral("org.vorn.EngineServerProtocol");
// Error replies of the engine server: a preview or run is already under way; the engine raised
// an exception serving the call (the message is its reason).
inline const QString kEngineBusyError = QStringLiteral("org.vorn.EngineServer.Error.Busy");
inline const QString kEngineExceptionError =
    QStringLiteral("org.vorn.EngineServer.Error.Exception");

// The daemon's two services on the system bus.
inline const QString kVorndMonitorService = QStringLiteral("org.vorn.vornd.monitor");
inline const QString kVorndStatusService = QStringLiteral("org.vorn.vornd.status");
inline const QString kVorndMonitorPath = QStringLiteral("/org/vorn/VorndMonitor");
inline const QString kVorndMonitorInterface = QStringLiteral("org.vorn.VorndMonitorProtocol");
// What engines tell the monitor service: the scripts a process runs (pid, script UUID) and the
// end of its run (pid).
inline const QString kEnginePidRunningScriptMethod = QStringLiteral("enginePidRunningScript");
inline const QString kEngineFinishedWithPidMethod = QStringLiteral("engineFinishedWithPid");
// The rest of the monitor service: a run's store for a root (root UUID, pid, script store path,
// root path; answers the store's UUID), dropping roots, and what the application registers.
inline const QString kStartNewRunWithRootMethod = QStringLiteral("startNewRunWithRoot");
inline const QString kStopMonitoringRootsMethod = QStringLiteral("stopMonitoringRoots");
inline const QString kRefreshStoreAtPathMethod = QStringLiteral("refreshStoreAtPath");
inline const QString kRegisterStoreLocationMethod = QStringLiteral("registerStoreLocation");
inline const QString kRegisterAppLocationMethod = QStringLiteral("registerAppLocation");
// The monitor refused a call: the caller may not speak for that process, root or store.
inline const QString kMonitorRefusedError = QStringLiteral("org.vorn.vornd.Error.Refused");
inline const QString kVorndStatusPath = QStringLiteral("/org/vorn/VorndStatus");
inline const QString kVorndStatusInterface = QStringLiteral("org.vorn.VorndStatusProtocol");

// The system's notifications travel as signals of this interface, the member being the
// notification's name.
inline const QString kNotificationPath = QStringLiteral("/org/vorn/Notifications");
inline const QString kNotificationInterface = QStringLiteral("org.vorn.Notifications");

inline const QString kEngineStartedNotification = QStringLiteral("VornEngineStarted");
inline const QString kRunStartedNotification = QStringLiteral("VornNT_RunStarted");
inline const QString kRunCompletedNotification = QStringLiteral("VornNT_RunCompleted");
inline const QString kRunUUIDKey = QStringLiteral("VornNT_RunUUIDKey");

} // namespace vorn::ipc
