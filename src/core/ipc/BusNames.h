#pragma once

#include <QString>

#include <sys/types.h>

namespace vorn::ipc {

// Every name that crosses a bus, in one place, so the three programs agree on them.
inline const QString kBundlePrefix = QStringLiteral("org.vorn");

// One engine process: "org.vorn.engine.pid<pid>" (bus names allow no part that starts with a
// digit).
QString engineServiceName(pid_t pid);

// The daemon's two services on the system bus.
inline const QString kVorndMonitorService = QStringLiteral("org.vorn.vornd.monitor");
inline const QString kVorndStatusService = QStringLiteral("org.vorn.vornd.status");
inline const QString kVorndMonitorPath = QStringLiteral("/org/vorn/VorndMonitor");
inline const QString kVorndMonitorInterface = QStringLiteral("org.vorn.VorndMonitorProtocol");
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
