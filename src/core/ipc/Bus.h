#pragma once

#include <QDBusConnection>
#include <QString>

namespace vorn::ipc {

// The session bus reaches the processes of one login; the system bus reaches the daemon and
// every session.
enum class BusKind { Session, System };

QDBusConnection busConnection(BusKind bus);
// False where there is no such bus (an engine started by the daemon has no session bus).
bool busIsAvailable(BusKind bus);
QString busLabel(BusKind bus);

// Waits for a round trip to the bus daemon: everything this process sent on the bus before has
// been delivered by then (a process about to exit sends its last notifications this way).
void flushBus(BusKind bus);

} // namespace vorn::ipc
