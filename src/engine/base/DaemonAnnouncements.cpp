#include "engine/base/DaemonAnnouncements.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/model/BatchScript.h"
#include "core/util/Log.h"

#include <QSet>

#include <unistd.h>

namespace vorn::engine {

namespace {
// A slow daemon delays the start or end of a run by at most this much per message.
constexpr int kDaemonTimeoutMs = 10'000;

void tellMonitor(const ipc::RemoteService& monitor, const QString& method,
                 const QVariantList& arguments) {
    const ipc::Reply<QVariantList> reply = monitor.call(method, arguments);
    if (!reply)
        logMessage(
            QStringLiteral("The daemon didn't take %1: %2").arg(method, reply.error().toString()));
}
} // namespace

void announceRunningScripts(const model::Script& script) {
    std::optional<ipc::RemoteService> monitor = ipc::vorndMonitor();
    if (!monitor) return;
    monitor->setTimeoutMs(kDaemonTimeoutMs);
    const qint32 pid = static_cast<qint32>(::getpid());

    // Each script once, so a batch that (wrongly) contains itself can't loop.
    QList<const model::Script*> pending{&script};
    QSet<const model::Script*> reached{&script};
    while (!pending.isEmpty()) {
        const model::Script* next = pending.takeFirst();
        tellMonitor(*monitor, ipc::kEnginePidRunningScriptMethod, {pid, next->uuid()});
        if (const auto* batch = dynamic_cast<const model::BatchScript*>(next))
            for (const model::Script* member : batch->scriptsArray())
                if (!reached.contains(member)) {
                    reached.insert(member);
                    pending.append(member);
                }
    }
}

void announceEngineFinished() {
    std::optional<ipc::RemoteService> monitor = ipc::vorndMonitor();
    if (!monitor) return;
    monitor->setTimeoutMs(kDaemonTimeoutMs);
    tellMonitor(*monitor, ipc::kEngineFinishedWithPidMethod, {static_cast<qint32>(::getpid())});
}

} // namespace vorn::engine
