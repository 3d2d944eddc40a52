// Values and relationships of a context's objects, with inverses kept on both sides.
#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/SqlValue.h"

namespace vorn::store {

// Other methods call this before they read or change the values, so an object still marked Fault
// gets its data first; for a loaded object it costs one flag test.
void ContextData::fire(ObjectState& state) {
    if (state.has(ObjectState::Fault)) loadFault(state);
}

// Keeps one copy of the values as they were before the first unsaved change. An empty committed
// means no copy has been taken, so later calls leave the first one alone. Inserted objects have no
// earlier row to compare with and get none.
void ContextData::captureCommitted(ObjectState& state) {
    if (state.committed.empty() && !state.has(ObjectState::Inserted))
        state.committed = state.values;
}

void ContextData::setAttribute(ManagedObject* object, const Attribute& attribute,
                               const QVariant& value) {
    ObjectState& s = ObjectState::of(object);
    // The slot indexes this object's own values, so an attribute of an unrelated entity would
    // address the wrong one.
    if (!s.entity->isKindOf(*attribute.owner))
        throw InternalErrorException(QStringLiteral("%1 has no attribute %2")
                                         .arg(s.entity->name(), attribute.name)
                                         .toStdString());
    fire(s);
    // Converted before the comparison, so a value given in another form but equal in the
    // attribute's type counts as no change.
    const QVariant v = canonicalValue(value, attribute.type);
    const size_t slot = size_t(attribute.slot);
    // A typed null QVariant can compare equal to that type's default, such as 0, so nullness is
    // compared as well.
    if (s.values[slot] == v && s.values[slot].isNull() == v.isNull()) return;
    // Settling a save made aside clears inserted and updated, so a change recorded before that
    // would be forgotten along with the saved ones.
    if (!attribute.transient) waitForSaveAside();
    const QVariant old = s.values[slot];
    if (!attribute.transient) captureCommitted(s);
    s.values[slot] = v;
    // The bit follows the difference from the committed value, not the number of edits: with 5
    // committed, setting 7 marks the slot and setting 5 again clears it.
    if (!attribute.transient && !s.has(ObjectState::Inserted))
        s.dirty.set(slot, !(v == s.committed[slot] && v.isNull() == s.committed[slot].isNull()));
    else if (!attribute.transient)
        s.dirty.set(slot, true);
    noteUpdated(object, attribute.name, !attribute.transient && s.dirty.test(slot));
    // Once the last change has been set back, the object leaves updated and the next save has
    // nothing to write for it.
    if (!attribute.transient && !s.hasChanges() && !s.has(ObjectState::Inserted))
        updated.remove(object);
    UndoOp op{UndoOp::Attribute, object};
    op.slot = attribute.slot;
    op.oldValue = old;
    op.newValue = v;
    record(std::move(op));
}

// Returns 0 for no object and for one that is deleted or gone, so a caller never gets the key of a
// row that is going away.
qint64 ContextData::keyOf(const ManagedObject* object) const {
    if (!object) return 0;
    const ObjectState& s = ObjectState::of(object);
    if (s.has(ObjectState::Deleted) || s.has(ObjectState::Gone)) return 0;
    return s.key;
}

// Throws before the callers have touched either side, so a refused target leaves both objects as
// they were. No target is fine: it clears the relationship.
void ContextData::checkDestination(const Relationship& r, ManagedObject* target) const {
    if (!target) return;
    const ObjectState& t = ObjectState::of(target);
    if (t.data != this || t.has(ObjectState::Dead))
        throw InternalErrorException(QStringLiteral("%1.%2: the object belongs to another context")
                                         .arg(r.owner->name(), r.name)
                                         .toStdString());
    if (!t.entity->isKindOf(*r.destination))
        throw InternalErrorException(QStringLiteral("%1.%2 can't hold a %3")
                                         .arg(r.owner->name(), r.name, t.entity->name())
                                         .toStdString());
}

// The answer is cached in the link, and resolved is set even when there is none, so an empty
// relationship isn't looked up again on each read.
ManagedObject* ContextData::toOne(ManagedObject* object, const Relationship& r) {
    ObjectState& s = ObjectState::of(object);
    Link& l = s.links[size_t(r.slot)];
    if (l.resolved) return l.target;
    fire(s);
    if (l.resolved) return l.target; // a child's fault resolves its links while loading
    // A child context asks its parent's object by relationship name, then maps the answer to its
    // own object, so the two contexts never share one.
    if (s.parentObject) {
        l.target = childFor(s.parentObject->toOne(r.name));
    } else if (schema->link(r).storage == LinkStorage::Column) {
        // The key decides without a query when there is nothing to find: key 0 gives none, key 12
        // asks for the object of row 12.
        l.target = l.key > 0 ? objectForKey(*r.destination, l.key) : nullptr;
        if (l.target) {
            const ObjectState& t = ObjectState::of(l.target);
            // A row that is gone, or of a kind this relationship can't hold, reads as none.
            if (t.has(ObjectState::Gone) || !t.entity->isKindOf(*r.destination)) l.target = nullptr;
        }
    } else {
        l.target = loadInverseToOne(object, r);
    }
    l.resolved = true;
    return l.target;
}

// Loads the members on first use. The result is the context's own list, not a copy: later rawAdd
// and rawRemove calls change it under the caller.
ToManyLinks& ContextData::toMany(ManagedObject* object, const Relationship& r) {
    ObjectState& s = ObjectState::of(object);
    Link& l = s.links[size_t(r.slot)];
    if (!l.many) l.many = std::make_unique<ToManyLinks>();
    ToManyLinks& links = *l.many;
    if (links.loaded) return links;
    loadStoredMembers(object, r, links);
    links.loaded = true;
    return links;
}

// Gives to-one and to-many the same shape, with an empty list for no partner. It is returned by
// value, so deleteObject can alter links while walking it.
QList<ManagedObject*> ContextData::partners(ManagedObject* object, const Relationship& r) {
    if (r.toMany) return toMany(object, r).members();
    ManagedObject* t = toOne(object, r);
    return t ? QList<ManagedObject*>{t} : QList<ManagedObject*>{};
}

// Changes this side only and records no undo step; the caller must update the inverse and record
// the operation.
void ContextData::rawSetToOne(ManagedObject* object, const Relationship& r, ManagedObject* target) {
    waitForSaveAside();
    ObjectState& s = ObjectState::of(object);
    // Must come before the link is written, because loading a child's fault resolves its links and
    // could replace the new target.
    fire(s);
    Link& l = s.links[size_t(r.slot)];
    l.target = target;
    l.resolved = true;
    const bool stored =
        !s.parentObject && !parent && schema->link(r).storage == LinkStorage::Column;
    if (stored || parent) {
        const qint64 key = target ? ObjectState::of(target).key : 0;
        // A stored link is compared with its column's key: with 7 stored, a target with key 7 is
        // clean and one with key 9 is dirty. A key below 0 is dirty in any case, and so is any
        // link set in a child context.
        l.dirty = parent ? true : (s.has(ObjectState::Inserted) || key != l.key || key < 0);
    }
    noteUpdated(object, r.name, l.dirty || parent);
}

// Works without loading the list: the change is kept in added and removed, and the member list is
// touched only if it is already there.
void ContextData::rawAdd(ManagedObject* object, const Relationship& r, ManagedObject* member) {
    waitForSaveAside();
    ObjectState& s = ObjectState::of(object);
    Link& l = s.links[size_t(r.slot)];
    if (!l.many) l.many = std::make_unique<ToManyLinks>();
    ToManyLinks& links = *l.many;
    if (links.loaded && links.contains(member)) return;
    // Adding back a member whose removal is pending just cancels the removal, so the pair leaves
    // no net change.
    if (!links.removed.remove(member)) links.added.insert(member);
    if (links.loaded) links.append(member);
    noteUpdated(object, r.name, true);
}

// The mirror of rawAdd: removing a member whose addition is pending cancels that addition instead
// of listing a removal.
void ContextData::rawRemove(ManagedObject* object, const Relationship& r, ManagedObject* member) {
    waitForSaveAside();
    ObjectState& s = ObjectState::of(object);
    Link& l = s.links[size_t(r.slot)];
    if (!l.many) l.many = std::make_unique<ToManyLinks>();
    ToManyLinks& links = *l.many;
    if (links.loaded && !links.contains(member)) return;
    if (!links.added.remove(member)) links.removed.insert(member);
    if (links.loaded) links.remove(member);
    noteUpdated(object, r.name, true);
}

// Keeps both sides in step using the raw setters, which don't call back here, so the inverse can't
// start an endless exchange. Setting the current target again returns early and leaves no undo
// step.
void ContextData::setToOne(ManagedObject* object, const Relationship& r, ManagedObject* target) {
    checkDestination(r, target);
    ManagedObject* old = toOne(object, r);
    if (old == target) return;
    const Relationship* inverse = r.inverse;
    // If A holds X and B is now given X, A is cleared first. That gets its own undo step, since
    // the ToOne step holds only B's old and new targets.
    if (inverse && !inverse->toMany && target) {
        // One-to-one: the new partner leaves whoever held it.
        ManagedObject* previous = toOne(target, *inverse);
        if (previous && previous != object) {
            rawSetToOne(previous, r, nullptr);
            UndoOp op{UndoOp::RawToOne, previous};
            op.slot = r.slot;
            op.oldTarget = target;
            record(std::move(op));
        }
    }
    rawSetToOne(object, r, target);
    UndoOp op{UndoOp::ToOne, object};
    op.slot = r.slot;
    op.oldTarget = old;
    op.newTarget = target;
    record(std::move(op));
    if (!inverse) return;
    // The old partner loses this object and the new one gains it. No undo step is recorded here,
    // because the ToOne step already names both partners.
    if (inverse->toMany) {
        if (old) rawRemove(old, *inverse, object);
        if (target) rawAdd(target, *inverse, object);
    } else {
        if (old) rawSetToOne(old, *inverse, nullptr);
        if (target) rawSetToOne(target, *inverse, object);
    }
}

void ContextData::addToMany(ManagedObject* object, const Relationship& r, ManagedObject* member) {
    if (!member) return;
    checkDestination(r, member);
    // With a to-one inverse the member can have one owner, so the change is made from its side and
    // setToOne takes it away from the previous owner.
    if (r.inverse && !r.inverse->toMany) return setToOne(member, *r.inverse, object);
    ToManyLinks& links = toMany(object, r);
    if (links.contains(member)) return;
    rawAdd(object, r, member);
    if (r.inverse) rawAdd(member, *r.inverse, object);
    UndoOp op{UndoOp::ManyAdd, object};
    op.slot = r.slot;
    op.oldTarget = member;
    record(std::move(op));
}

void ContextData::removeFromMany(ManagedObject* object, const Relationship& r,
                                 ManagedObject* member) {
    if (!member) return;
    if (r.inverse && !r.inverse->toMany) {
        // A member that points at another owner is left alone; clearing it would break a link this
        // call has nothing to do with.
        if (toOne(member, *r.inverse) == object) setToOne(member, *r.inverse, nullptr);
        return;
    }
    ToManyLinks& links = toMany(object, r);
    if (!links.contains(member)) return;
    rawRemove(object, r, member);
    if (r.inverse) rawRemove(member, *r.inverse, object);
    UndoOp op{UndoOp::ManyRemove, object};
    op.slot = r.slot;
    op.oldTarget = member;
    record(std::move(op));
}

void ContextData::deleteObject(ManagedObject* object) {
    ObjectState& s = ObjectState::of(object);
    // Also ends cascades that run in a circle: if A cascades to B and B back to A, A is already
    // marked when B reaches it.
    if (s.has(ObjectState::Deleted)) return;
    waitForSaveAside();
    fire(s);
    // Every partner is read before the object is marked, so the deleted object keeps a full
    // picture of its relationships for did-save observers.
    std::vector<std::pair<const Relationship*, QList<ManagedObject*>>> linked;
    for (const Relationship* r : s.entity->relationships())
        linked.emplace_back(r, partners(object, *r));
    s.set(ObjectState::Deleted, true);
    updated.remove(object);
    // An inserted object that is deleted stays in the list until the next save drops it.
    if (s.has(ObjectState::Inserted)) inserted.remove(object);
    deleted.push_back(object);
    noteDeleted(object);
    record(UndoOp(UndoOp::Delete, object));
    for (const auto& [r, members] : linked) {
        for (ManagedObject* p : members) {
            // Tested for each partner in turn, because a cascade from an earlier one may have
            // deleted it meanwhile. The Deny rule isn't applied here; validate checks it at save.
            if (ObjectState::of(p).has(ObjectState::Deleted)) continue;
            if (r->deleteRule == DeleteRule::Cascade) {
                deleteObject(p);
            } else if (r->deleteRule == DeleteRule::Nullify && r->inverse) {
                const Relationship& inv = *r->inverse;
                // Only the partner's side is cleared, with raw calls: setToOne or removeFromMany
                // would also empty the deleted object's own links, which must stay readable.
                if (inv.toMany) {
                    rawRemove(p, inv, object);
                    UndoOp op{UndoOp::RawManyRemove, p};
                    op.slot = inv.slot;
                    op.oldTarget = object;
                    record(std::move(op));
                } else if (toOne(p, inv) == object) {
                    rawSetToOne(p, inv, nullptr);
                    UndoOp op{UndoOp::RawToOne, p};
                    op.slot = inv.slot;
                    op.oldTarget = object;
                    record(std::move(op));
                }
            }
        }
    }
}

// Revives the object alone. The partners' links that deleteObject cleared have undo steps of their
// own and aren't restored here.
void ContextData::undelete(ManagedObject* object) {
    ObjectState& s = ObjectState::of(object);
    if (!s.has(ObjectState::Deleted)) return;
    waitForSaveAside();
    s.set(ObjectState::Deleted, false);
    std::erase(deleted, object);
    if (s.has(ObjectState::Dead) || s.has(ObjectState::Gone)) {
        // Its deletion was saved: it comes back as a new row.
        std::erase(graveyard, object);
        s.set(ObjectState::Dead, false);
        s.set(ObjectState::Gone, false);
        s.flags = quint8(s.flags | ObjectState::Inserted);
        // The old row no longer exists, so the object can't go on using its key. With no committed
        // copy and all slots dirty it is saved whole, like a new object.
        s.key = newTemporaryKey();
        s.committed.clear();
        s.dirty.setAll();
        // Nothing is stored for the new row yet, so each current target or member counts as a
        // change. Marking the list loaded keeps it from being read from the store.
        for (Link& l : s.links) {
            l.key = 0;
            l.dirty = l.target != nullptr;
            if (l.many) {
                l.many->added =
                    QSet<ManagedObject*>(l.many->members().begin(), l.many->members().end());
                l.many->removed.clear();
                l.many->loaded = true;
            }
        }
        registerKey(object);
        inserted.append(object);
        noteInserted(object);
    } else if (s.has(ObjectState::Inserted)) {
        inserted.append(object);
        noteInserted(object);
    } else {
        // The row is still there, so the object needs saving only if it had changes before it was
        // deleted.
        if (s.hasChanges()) updated.insert(object);
        noteInserted(object);
    }
    record(UndoOp(UndoOp::Insert, object));
}

} // namespace vorn::store
