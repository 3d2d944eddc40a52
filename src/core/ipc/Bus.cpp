#include "core/ipc/Bus.h"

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

} // namespace vorn::ipc
