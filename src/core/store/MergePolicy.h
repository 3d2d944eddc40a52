#pragma once

namespace vorn::store {

// What a save does with a row another connection changed since this context read it.
// Both merge property by property: a property only one side changed keeps that change.
enum class MergePolicy {
    // A property both sides changed takes the stored value (the application's policy).
    StoreTrumps,
    // A property both sides changed takes this context's value (the engine's policy).
    ObjectTrumps,
    // Any such change fails the save with kStoreMergeConflict.
    Error,
};

} // namespace vorn::store
