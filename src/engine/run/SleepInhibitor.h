#pragma once

namespace vorn::engine {

// Keeps the computer from sleeping when idle while a run is open, through logind's inhibitor
// lock. Best effort: without logind the run goes on as it is.
class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    void acquire();
    void release();
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace vorn::engine
