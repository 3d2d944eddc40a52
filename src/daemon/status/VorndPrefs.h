#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::daemon {

// The daemon's one preference, wake the computer before scheduled runs, kept as the empty
// marker file "wake" in the system support folder (present: on). It survives restarts and
// reinstalls.
class VorndPrefs {
public:
    static QString wakeFlagPath();
    static bool wakeBeforeScheduledRuns();
    // Makes or deletes the marker; a missing marker is no error when turning it off.
    static Status setWakeBeforeScheduledRuns(bool wake);
};

} // namespace vorn::daemon
