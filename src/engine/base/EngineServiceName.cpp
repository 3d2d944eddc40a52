#include "engine/base/EngineServiceName.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/IpcError.h"
#include "core/util/Log.h"

#include <mutex>

#include <unistd.h>

namespace vorn::engine {

namespace {

// A random suffix is never taken in advance; a second try only covers a freak collision.
constexpr int kSuffixedTries = 2;

std::mutex gTakenLock;
std::optional<TakenEngineName> gTaken; // under gTakenLock

} // namespace

Result<std::unique_ptr<ipc::VendedService>>
vendEngineServer(ipc::BusKind bus, const QString& objectPath, QObject* server,
                 QDBusConnection::RegisterOptions options) {
    const QString plainName = ipc::engineServiceName(::getpid());
    auto vended = ipc::VendedService::vend(bus, plainName, objectPath, server, options);
    // Whoever held it may have let it go since: the suffixed name is taken all the same, so that
    // nobody can time a release to make the engine fail.
    if (vended || !ipc::isIpcError(vended.error(), ipc::kNameTaken)) return vended;
    for (int attempt = 0; attempt < kSuffixedTries; ++attempt) {
        auto suffixed = ipc::VendedService::vend(bus, ipc::uniqueEngineServiceName(::getpid()),
                                                 objectPath, server, options);
        if (!suffixed) {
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
