/*
 * Keeps the "order" values of a to-many dense by working on a sorted copy of its members and then
 * writing each one's position back. The functions that change the members or their order end in
 * number(), directly or through renumber().
 */
#include "core/store/OrderedMembers.h"

#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"

#include <algorithm>

namespace vorn::store::ordered {

namespace {

// A missing or non-numeric order counts as 0, so such a member sorts among those numbered 0.
double orderOf(const ManagedObject* o) {
    bool ok = false;
    const double v = o->value(kOrderKey).toDouble(&ok);
    return ok ? v : 0.0;
}

// Writes only the values that differ. Null needs its own test because it converts to 0 and would
// pass for a first member already numbered.
void number(const QList<ManagedObject*>& members) {
    for (int i = 0; i < members.size(); ++i)
        if (members[i]->value(kOrderKey).toDouble() != i || members[i]->value(kOrderKey).isNull())
            members[i]->setValue(kOrderKey, i);
}

} // namespace

void sortByOrder(QList<ManagedObject*>& objects) {
    std::stable_sort(
        objects.begin(), objects.end(),
        [](const ManagedObject* a, const ManagedObject* b) { return orderOf(a) < orderOf(b); });
}

QList<ManagedObject*> sortedMembers(const ManagedObject* owner, QStringView key) {
    QList<ManagedObject*> members = owner->toMany(key);
    sortByOrder(members);
    return members;
}

void insert(ManagedObject* owner, QStringView key, ManagedObject* object, int index) {
    // Placed by the members' positions, not their "order" values, which may have gaps.
    QList<ManagedObject*> members = sortedMembers(owner, key);
    // An object that is already a member is taken out first, so the index counts the others: A
    // inserted at 1 in A, B, C gives B, A, C.
    members.removeOne(object);
    members.insert(std::clamp<qsizetype>(index, 0, members.size()), object);
    owner->addToMany(key, object);
    number(members);
}

void append(ManagedObject* owner, QStringView key, ManagedObject* object) {
    insert(owner, key, object, owner->toManyCount(key));
}

void remove(ManagedObject* owner, QStringView key, ManagedObject* object) {
    owner->removeFromMany(key, object);
    renumber(owner, key);
}

void deleteMember(ManagedObject* owner, QStringView key, ManagedObject* object) {
    object->context()->deleteObject(object);
    renumber(owner, key);
}

void move(ManagedObject* owner, QStringView key, ManagedObject* object, int targetIndex) {
    // Placed by the members' positions, not their "order" values, which may have gaps.
    QList<ManagedObject*> members = sortedMembers(owner, key);
    // The index counts the object itself too: moving A to 2 in A, B, C puts it before C, giving B,
    // A, C. A negative index means the first member, and one past the end gives null, which
    // appends.
    ManagedObject* before = members.value(std::max(targetIndex, 0), nullptr);
    if (before != object) {
        members.removeOne(object);
        members.insert(before ? members.indexOf(before) : members.size(), object);
    }
    number(members);
}

void renumber(ManagedObject* owner, QStringView key) {
    number(sortedMembers(owner, key));
}

} // namespace vorn::store::ordered
