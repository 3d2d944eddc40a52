#pragma once

#include "core/util/Result.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace vorn::ipc {

// One of the system's notifications between processes (VornEngineStarted, VornNT_RunStarted,
// VornNT_RunCompleted): a name, an object text and user info of D-Bus-ready values.
struct Notification {
    QString name;
    QString object;
    QVariantMap userInfo;
};

enum class Reach {
    ThisSession, // the session bus: the processes of this login
    AllSessions, // the session bus and the system bus: every login, and the daemon
};

// Posts the notification as a signal. AllSessions succeeds when at least one of the two buses
// took it (an engine started by the daemon has only the system bus).
Status postNotification(const Notification& notification, Reach reach);

} // namespace vorn::ipc

Q_DECLARE_METATYPE(vorn::ipc::Notification)
