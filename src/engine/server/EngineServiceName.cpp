/*
 * Serves the engine's object under a bus name made from its process id, and under a suffixed name
 * when another connection owns the plain one. After such a fallback vendEngineServer records both
 * names in gTaken, which takenEngineName copies out under the same lock.
 */
#include "engine/server/EngineServiceName.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/IpcError.h"
#include "core/util/Log.h"

#include <QDBusConnectionInterface>

#include <mutex>

#include <unistd.h>

namespace vorn::engine {

namespace {

// A random suffix is never taken in advance; a second try only covers a freak collision.
constexpr int kSuffixedTries = 2;

std::mutex gTakenLock;
std::optional<TakenEngineName> gTaken; // under gTakenLock

// False as well when the bus can't be reached or the name has no owner; a name held by this very
// connection doesn't count as someone else's.
bool ownedBySomeoneElse(ipc::BusKind bus, const QString& name) {
    const QDBusConnection connection = ipc::busConnection(bus);
    if (!connection.isConnected()) return false;
    const QDBusReply<QString> owner = connection.interface()->serviceOwner(name);
    return owner.isValid() && !owner.value().isEmpty() &&
           owner.value() != connection.baseService();
}

} // namespace

Result<std::unique_ptr<ipc::VendedService>>
vendEngineServer(ipc::BusKind bus, const QString& objectPath, QObject* server,
                 QDBusConnection::RegisterOptions options) {
    const QString plainName = ipc::engineServiceName(::getpid());
    auto vended = ipc::VendedService::vend(bus, plainName, objectPath, server, options);
    // Success and failures that a different name wouldn't cure are returned as they are.
    if (vended || !ipc::isIpcError(vended.error(), ipc::kNameTaken) ||
        !ownedBySomeoneElse(bus, plainName))
        return vended;
    for (int attempt = 0; attempt < kSuffixedTries; ++attempt) {
        auto suffixed = ipc::VendedService::vend(bus, ipc::uniqueEngineServiceName(::getpid()),
                                                 objectPath, server, options);
        if (!suffixed) {
            // Keeps the newest error, so if both tries fail the caller gets the last one's.
            vended = std::move(suffixed);
            continue;
        }
        const QString used = suffixed.value()->serviceName();
        logMessage(QStringLiteral("The name %1 is owned by another process; serving as %2")
                       .arg(plainName, used));
        std::lock_guard lock(gTakenLock);
        gTaken = TakenEngineName{plainName, used};
        return suffixed;
    }
    return vended;
}

std::optional<TakenEngineName> takenEngineName() {
    std::lock_guard lock(gTakenLock);
    return gTaken;
}

} // namespace vorn::engine
