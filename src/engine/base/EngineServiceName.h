#pragma once

#include "core/ipc/VendedService.h"

#include <QString>

#include <memory>
#include <optional>

namespace vorn::engine {

// Another process owned this engine's own name when the engine took one (any user may own
// engine names on the system bus, and pids are easy to guess): the name it found taken and the
// suffixed name it serves under instead.
struct TakenEngineName {
    QString taken;
    QString used;
};

// Vends the engine's server under the engine name of this process or, when someone else owns
// that, under a suffixed name of the same pid (uniqueEngineServiceName); clients check the
// owner's pid and user either way. A taken name is logged and remembered for the run records.
Result<std::unique_ptr<ipc::VendedService>>
vendEngineServer(ipc::BusKind bus, const QString& objectPath, QObject* server,
                 QDBusConnection::RegisterOptions options);

// The name this process found taken when it vended its server, if it did.
std::optional<TakenEngineName> takenEngineName();

} // namespace vorn::engine
