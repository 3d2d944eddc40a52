#pragma once

#include "core/store/Model.h"

#include <QByteArray>
#include <QString>

namespace vorn::store {
class ObjectContext;
}

// What the store harnesses share: a store file made of the input, and a walk of everything a
// program reads from an open store.
namespace vorn::fuzz {

// The store file "<scratch>/<folder>/Vorn6Pro.vorndata" holding bytes, alone in its folder (no
// journal or converted copy of an earlier input beside it); answers its path.
QString placeStore(const QString& folder, const QByteArray& bytes);

// setUpOnce, and every script model, current and earlier, registered once.
void setUpStores();

// The current script model with the classes the application gives its entities.
store::Model applicationModel();

// Fetches every entity's objects and reads each value and relationship of each, then asks the
// scripts what the programs ask of them (roots, settings, runs, schedules, autostart volumes).
void readEveryObject(store::ObjectContext& context);

} // namespace vorn::fuzz
