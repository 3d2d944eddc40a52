#pragma once

#include "core/util/Result.h"

namespace vorn::model {
class Root;
}

namespace vorn::engine {

// What the run driver asks of a script's open roots between opening and closing them. The
// engine's root operations answer these; they are gathered here so the driver calls them in
// one way whatever kind of root it holds.

// Whether a leaf root's folder is still there; a vanished one is reported (event 24).
bool rootStillExists(model::Root& root);

// Owners and groups are copied onto this root (a bootable copy needs them).
void enableOwnership(model::Root& root);

// Makes the root's volume start the machine.
Status blessForBooting(model::Root& root);

// Marks the root's monitor data as matching the file system (after a completed run), and
// writes it out.
void validateMonitorData(model::Root& root);
void saveMonitorData(model::Root& root);

} // namespace vorn::engine
