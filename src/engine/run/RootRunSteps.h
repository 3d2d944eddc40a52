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

// Marks the root's monitor data as matching the file system (after a completed run).
void validateMonitorData(model::Root& root);
// Marks the root's monitor data as not matching the file system and writes it out (before a
// run changes anything): a run killed after one of its saves leaves data that can't be
// trusted, since what it cleared was not all done yet.
void holdMonitorDataForRun(model::Root& root);
void saveMonitorData(model::Root& root);

} // namespace vorn::engine
