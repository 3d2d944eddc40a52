/*
 * Copies a graph of objects depth first. Each original gets a new object of the same entity, then
 * its attribute values, then links to the copies of its related objects, which the same function
 * makes by recursion. The identity table is shared by the whole walk, so an object reached by two
 * paths yields one copy.
 */
#include "core/store/DeepCopy.h"

#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"

namespace vorn::store {

namespace {

ManagedObject* copyOne(ManagedObject* original, const DeepCopyOptions& options,
                       QHash<ManagedObject*, ManagedObject*>& identity, ObjectContext* target) {
    if (!original) return nullptr;
    if (ManagedObject* done = identity.value(original)) return done;
    ManagedObject* copy = target->insert(original->entityName());
    identity.insert(original, copy); // before following anything, so cycles end here
    const Entity& entity = original->entity();
    for (const Attribute* a : entity.attributes()) {
        if (a->transient || options.attributesNotCopied.contains(a->name)) continue;
        copy->setValue(*a, original->value(*a));
    }
    for (const Relationship* r : entity.relationships()) {
        if (options.keysNotFollowed.contains(r->name)) continue;
        if (r->toMany) {
            // toMany() returns its own list, so links changed during the recursion don't disturb
            // this loop.
            for (ManagedObject* member : original->toMany(r->name))
                copy->addToMany(r->name, copyOne(member, options, identity, target));
        } else if (ManagedObject* destination = original->toOne(r->name)) {
            copy->setToOne(r->name, copyOne(destination, options, identity, target));
        }
    }
    return copy;
}

} // namespace

ManagedObject* deepCopy(ManagedObject* original, const DeepCopyOptions& options,
                        QHash<ManagedObject*, ManagedObject*>* identity, ObjectContext* target) {
    if (!original) return nullptr;
    QHash<ManagedObject*, ManagedObject*> local;
    // Originals already in the caller's table are not copied again: their mapped copies are
    // returned or linked as they are.
    return copyOne(original, options, identity ? *identity : local,
                   target ? target : original->context());
}

} // namespace vorn::store
