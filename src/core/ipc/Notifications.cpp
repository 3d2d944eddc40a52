/*
 * Builds one D-Bus signal from a notification and offers it to the session bus and then, unless
 * the reach stops at this login, to the system bus. Both buses are handed the same message, so the
 * post id in it is the same on each.
 */
#include "core/ipc/Notifications.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/IpcError.h"

#include <QDBusMessage>
#include <QUuid>

namespace vorn::ipc {

Status postNotification(const Notification& notification, Reach reach) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kNotificationPath, kNotificationInterface, notification.name);
    // The post id lets an observer on both buses drop the second copy.
    signal << notification.object << notification.userInfo
           << QUuid::createUuid().toString(QUuid::WithoutBraces);

    bool sent = false;
    QString failure;
    for (const BusKind bus : {BusKind::Session, BusKind::System}) {
        if (bus == BusKind::System && reach == Reach::ThisSession) continue;
        QDBusConnection connection = busConnection(bus);
        if (connection.isConnected() && connection.send(signal))
            sent = true;
        else
            failure = connection.lastError().message();
    }
    // One bus is enough: a failure on the other is dropped. Only when neither took the signal does
    // the last failure's text go into busError.
    if (sent) return {};
    return Error::vorn(kNoBus, QStringLiteral("BD7DA951-ACC6-45C6-B05D-73A87685B3CE"),
                       QStringLiteral("Couldn't post %1: no bus took it").arg(notification.name))
        .with(QStringLiteral("busError"), failure);
}

} // namespace vorn::ipc
