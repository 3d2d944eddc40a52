#pragma once

#include <QSet>
#include <QString>

namespace vorn::store {
class ManagedObject;
}

namespace vorn::model {

// Copies an object and everything it reaches, except through the excluded keys, into its own
// context. Each object is copied once. "uuid" is renewed when asked; a copied schedule always
// gets a fresh "lastScheduleModification".
store::ManagedObject* duplicatePartialMOSubgraph(store::ManagedObject* object, bool newUUIDs,
                                                 const QSet<QString>& excludedKeys);
store::ManagedObject* duplicateMOSubgraph(store::ManagedObject* object, bool newUUIDs);

} // namespace vorn::model
