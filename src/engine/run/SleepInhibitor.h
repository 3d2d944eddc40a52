#pragma once

#include <QDBusPendingCall>

#include <optional>

namespace vorn::engine {

// Keeps the computer from sleeping when idle while a run is open, through logind's inhibitor
// lock. Best effort: without logind the run goes on as it is. The run doesn't wait for logind's
// answer: the lock holds from when it arrives, as long as the answer, which carries the lock's
// descriptor, is kept.
class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    void acquire();
    void release();

private:
    std::optional<QDBusPendingCall> answer_;
};

} // namespace vorn::engine
