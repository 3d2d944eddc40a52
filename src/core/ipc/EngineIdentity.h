#pragma once

#include "core/ipc/Bus.h"
#include "core/util/Result.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn::ipc {

// The pid an engine's service name carries ("org.vorn.engine.pid<N>", or with a suffix
// "org.vorn.engine.pid<N>.x<1 to 32 lower-case hexadecimal digits>"); nothing for any other name.
std::optional<pid_t> enginePidFromServiceName(const QString& serviceName);

// The unique connection name that owns an engine's service name, after checking with the bus
// that its process is the one the name carries and that it runs as root or as servedUser. Every
// user may own such names on the system bus, so a squatter or a stand-in for another user's
// engine is refused here (kUntrustedPeer); nobody owning the name is kPeerAbsent. Calls then go
// to the unique name, which the bus never gives to another connection.
Result<QString> verifiedEngineOwner(BusKind bus, const QString& serviceName, uid_t servedUser);

// Whether the connection `sender` (a unique name) belongs to root, or is an engine verified as
// above: it owns a service name of its own pid (plain or suffixed) and runs as servedUser.
bool isRootOrVerifiedEngine(BusKind bus, const QString& sender, uid_t servedUser);

} // namespace vorn::ipc
