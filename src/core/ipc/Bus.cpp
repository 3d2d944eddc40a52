#include "core/ipc/Bus.h"

#include <QDBusConnectionInterface>

namespace vorn::ipc {

QDBusConnection busConnection(BusKind bus) {
    return bus == BusKind::Session ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
}

bool busIsAvailable(BusKind bus) {
    return busConnection(bus).isConnected();
}

QString busLabel(BusKind bus) {
    return bus == BusKind::Session ? QStringLiteral("session bus") : QStringLiteral("system bus");
}

void flushBus(BusKind bus) {
    const QDBusConnection connection = busConnection(bus);
    if (!connection.isConnected()) return;
    // The bus daemon handles one connection's messages in order, so its answer comes after it
    // has passed on everything sent before the question.
    (void)connection.interface()->isServiceRegistered(QStringLiteral("org.vorn.flush"));
}

} // namespace vorn::ipc
