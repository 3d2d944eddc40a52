#include "engine/actions/EnginePowerAction.h"

#include "core/ipc/DaemonConnection.h"
#include "core/util/Log.h"
#include "core/util/PowerControl.h"

#include <atomic>

namespace vorn::engine {

namespace {

// Written by the run's worker thread, read by the main thread after the run has finished.
std::atomic<std::uint8_t> gPostponed{model::PowerAction::kNone};

// A sleep request to the daemon must not hold up the engine's exit for long.
constexpr int kDaemonSleepTimeoutMs = 10'000;

// The daemon puts the computer to sleep when it answers; otherwise logind is asked directly.
int sleepComputer() {
    if (std::optional<ipc::RemoteService> status = ipc::vorndStatusServer()) {
        status->setTimeoutMs(kDaemonSleepTimeoutMs);
        const ipc::Reply<int> answer = status->callFor<int>(QStringLiteral("sleepComputerNow"));
        if (answer) return answer.value();
        logMessage(QStringLiteral("The daemon didn't put the computer to sleep (%1); asking the "
                                  "system directly")
                       .arg(answer.error().toString()));
    }
    const Status slept = requestSystemPower(PowerRequest::Sleep);
    return slept ? 0 : (slept.error().code() != 0 ? slept.error().code() : -1);
}

} // namespace

void EnginePowerAction::act() {
    gPostponed.store(static_cast<std::uint8_t>(kind()));
}

std::uint8_t EnginePowerAction::postponedPowerAction() {
    return gPostponed.load();
}

void EnginePowerAction::clearPostponedPowerAction() {
    gPostponed.store(kNone);
}

void EnginePowerAction::executePostponedPowerAction() {
    switch (gPostponed.exchange(kNone)) {
    case kShutDown:
        if (const Status off = requestSystemPower(PowerRequest::Shutdown); !off) {
            const int code = off.error().code() != 0 ? off.error().code() : -1;
            logMessage(QStringLiteral("Couldn't shut down computer: %1").arg(code));
        }
        break;
    case kSleep:
        if (const int result = sleepComputer(); result != 0)
            logMessage(QStringLiteral("Couldn't put computer to sleep: %1")
                           .arg(static_cast<qint16>(result & 0xFFFF)));
        break;
    default:
        break; // quitting and none: the engine ends anyway
    }
}

} // namespace vorn::engine
