#pragma once

#include "core/util/Result.h"

namespace vorn::store {
class ManagedObject;
}

namespace vorn::model {

// A damaged or hand-made store may hold objects that contain themselves, directly or through
// others: a root among its own contained roots, a criterion among its own members, a batch among
// its own scripts. Nothing can walk such a graph to its end, so a script that holds one is
// refused before anything walks it. These work on any model version (a store being converted
// holds plain objects of an earlier one) and look at each object once.
//
// The first loop among the script's roots (archive, master and roots, with what each contains),
// the criteria of its rules and, for a batch, its scripts and theirs: store::kStoreObjectsLoop,
// naming the script and what loops. Without members, a batch's scripts are looked at only for
// a loop among the batches, each script's own roots and rules being left to its own check.
Status checkScriptLoops(const store::ManagedObject& script, bool withMembers = true);
// The first loop among the criteria of the settings' action and archive rules.
Status checkSettingsLoops(const store::ManagedObject& settings);

} // namespace vorn::model
