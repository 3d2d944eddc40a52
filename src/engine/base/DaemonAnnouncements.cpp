#include "engine/base/DaemonAnnouncements.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/IpcError.h"
#include "core/model/BatchScript.h"
#include "core/util/Log.h"

#include <QSet>

#include <system_error>

#include <unistd.h>

namespace vorn::engine {

namespace {
// A slow daemon delays the start or end of a run by at most this much per message.
constexpr int kDaemonTimeoutMs = 10'000;

// A refusal is logged; no daemon at all (none runs, or no system bus for one to run on) had
// nobody to tell.
void noteAnswer(const QString& method, const ipc::Reply<QVariantList>& reply) {
    if (!reply && !ipc::isIpcError(reply.error(), ipc::kPeerAbsent) &&
        !ipc::isIpcError(reply.error(), ipc::kNoBus))
        logMessage(
            QStringLiteral("The daemon didn't take %1: %2").arg(method, reply.error().toString()));
}
} // namespace

RunningScriptsAnnouncement::RunningScriptsAnnouncement(const model::Script& script) {
    const qint32 pid = static_cast<qint32>(::getpid());
    // Each script once, so a batch that (wrongly) contains itself can't loop. The scripts are
    // read here, on the thread that owns them.
    QList<QVariantList> calls;
    QList<const model::Script*> pending{&script};
    QSet<const model::Script*> reached{&script};
    while (!pending.isEmpty()) {
        const model::Script* next = pending.takeFirst();
        calls.append(QVariantList{pid, next->uuid()});
        if (const auto* batch = dynamic_cast<const model::BatchScript*>(next))
            for (const model::Script* member : batch->scriptsArray())
                if (!reached.contains(member)) {
                    reached.insert(member);
                    pending.append(member);
                }
    }
    auto tell = [calls = std::move(calls)] {
        const std::vector<ipc::Reply<QVariantList>> replies =
            ipc::vorndMonitorService(kDaemonTimeoutMs)
                .callEach(ipc::kEnginePidRunningScriptMethod, calls);
        for (const ipc::Reply<QVariantList>& reply : replies)
            noteAnswer(ipc::kEnginePidRunningScriptMethod, reply);
    };
    try {
        calls_ = std::thread(tell);
    } catch (const std::system_error&) {
        // No thread to spare: told before going on.
        tell();
    }
}

RunningScriptsAnnouncement::~RunningScriptsAnnouncement() {
    finish();
}

void RunningScriptsAnnouncement::finish() {
    if (calls_.joinable()) calls_.join();
}

void announceEngineFinished() {
    noteAnswer(ipc::kEngineFinishedWithPidMethod,
               ipc::vorndMonitorService(kDaemonTimeoutMs)
                   .call(ipc::kEngineFinishedWithPidMethod, {static_cast<qint32>(::getpid())}));
}

} // namespace vorn::engine
