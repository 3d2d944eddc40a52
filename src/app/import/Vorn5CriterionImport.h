#pragma once

#include "app/import/Vorn5Rules.h"

namespace vorn::store {
class ManagedObject;
}

namespace vorn::app {

// Adds the criterion of a previous-version rule under the group `parent` of a new decision
// tree, as the leaf of the current model that tests the same thing, with the old relation,
// the order `index` and the parent's "matchAll". Kinds, relations and units it can't take are
// logged; a kind it doesn't know, or a type or creator code that isn't four characters (it
// would be 0, which every file on Linux has), is left out. Answers the leaf, or nullptr.
store::ManagedObject* addImportedCriterion(const Vorn5RuleCriterion& criterion,
                                           store::ManagedObject& parent, unsigned index);

} // namespace vorn::app
