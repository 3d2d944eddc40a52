#pragma once

#include <QList>
#include <QStringView>

namespace vorn::store {

class ManagedObject;

// Ordered members: the members of a to-many that the model orders carry an integer
// attribute "order" kept dense (0..n-1). These helpers keep it so.
namespace ordered {

inline constexpr QStringView kOrderKey = u"order";

// Members of owner's to-many sorted by "order" (ties keep a stable order).
QList<ManagedObject*> sortedMembers(const ManagedObject* owner, QStringView key);
// Sorts any list of objects by "order".
void sortByOrder(QList<ManagedObject*>& objects);
// Adds object to owner's to-many at the given index of the sorted members (clamped to them),
// and renumbers them all 0..n-1.
void insert(ManagedObject* owner, QStringView key, ManagedObject* object, int index);
// Adds object to owner's to-many after every member, and renumbers them all 0..n-1.
void append(ManagedObject* owner, QStringView key, ManagedObject* object);
// Removes object from the to-many (it isn't deleted) and renumbers the rest 0..n-1.
void remove(ManagedObject* owner, QStringView key, ManagedObject* object);
// Deletes object from its context and renumbers the rest of owner's to-many 0..n-1.
void deleteMember(ManagedObject* owner, QStringView key, ManagedObject* object);
// Moves object just before the member now at the given index of the sorted members (last
// when the index is past them), and renumbers them all 0..n-1.
void move(ManagedObject* owner, QStringView key, ManagedObject* object, int targetIndex);
// Renumbers 0..n-1 in the current sort order.
void renumber(ManagedObject* owner, QStringView key);

} // namespace ordered
} // namespace vorn::store
