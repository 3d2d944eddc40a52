#pragma once

#include "core/util/Result.h"
#include "engine/roots/ReplaceIntents.h"

#include <string>

namespace vorn::engine {

// Lets tests act as a file system that lacks the exchange (with copier::renameWays(), one that
// lacks the no-replace flag or hard links too), and stop a replacement after its first step as
// a crash would.
struct PlacementSwitches {
    bool refuseExchange = false;
    bool stopAfterFirstStep = false;
};
PlacementSwitches& placementSwitches();

// Gives the object `temporary` of the folder open as `folderFd` the name `name`. A free name
// is taken without ever replacing anything (where the file system can rename only by
// replacing, an empty file made under it first claims it, under a replace record); a taken one is exchanged with it in one step, so
// the name never stands empty. Where the file system refuses the exchange, the old object is
// hard-linked aside and the copy renamed over it (atomic), or, without hard links, moved aside
// and replaced under a replace record that the next run mends. Answers the name that the
// replaced object has now (a temporary name in the same folder), or "" when the name was free.
// `where` gives the root and folder for the record; its names are filled in here.
Result<std::string> placeUnderName(int folderFd, ReplaceIntent where, const std::string& temporary,
                                   const std::string& name);

} // namespace vorn::engine
