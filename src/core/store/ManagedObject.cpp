/*
 * Gives objects access to their values by key. A key is looked up in the entity, and the work then
 * goes to the ContextData that the object's state points to. Attribute reads are answered here
 * from the slot values, after a fault has been loaded; attribute writes and relationship access go
 * through the context's data. Keys that don't fit, and calls that need a context when there is
 * none, throw InternalErrorException.
 */
#include "core/store/ManagedObject.h"

#include "core/store/ContextData.h"
#include "core/store/ObjectContext.h"

namespace vorn::store {

namespace {

// Also thrown for a key of the wrong sort, such as toOne() on a to-many. Being noreturn, it lets
// callers use the looked-up pointer right after the check and end without a return value.
[[noreturn]] void unknownKey(const ManagedObject& object, QStringView key) {
    throw InternalErrorException(QStringLiteral("The entity %1 has no property \"%2\"")
                                     .arg(object.entityName(), key.toString())
                                     .toStdString());
}

ContextData& liveData(const ManagedObject& object) {
    ObjectState& s = ObjectState::of(&object);
    if (!s.data) throw InternalErrorException("The object isn't in a context");
    return *s.data;
}

} // namespace

// Drops const on purpose: reading a value through a const object may have to load its fault, which
// changes the state.
ObjectState& ObjectState::of(const ManagedObject* object) {
    return const_cast<ObjectState&>(object->state_);
}

bool ObjectState::hasAttributeChanges() const {
    return dirty.any();
}

bool ObjectState::hasLinkChanges() const {
    for (const Link& l : links)
        if (l.dirty || (l.many && l.many->hasChanges())) return true;
    return false;
}

// Unlike hasLinkChanges(), this ignores changed to-many members: those are kept in a join table or
// by the to-one on the other side, so this object's own row stays as it was.
bool ObjectState::rowChanged() const {
    if (hasAttributeChanges()) return true;
    for (const Link& l : links)
        if (l.dirty) return true;
    return false;
}

ManagedObject::ManagedObject() {
    state_.self = this;
}
ManagedObject::~ManagedObject() = default;

const Entity& ManagedObject::entity() const {
    if (!state_.entity) throw InternalErrorException("The object isn't in a context");
    return *state_.entity;
}

ObjectID ManagedObject::objectID() const {
    const ObjectState& s = state_;
    // Asks up the chain of parent objects, so an object and its parentObject report the same ID.
    if (s.parentObject) return s.parentObject->objectID();
    if (!s.data) return {};
    // A new object's key is its row's once the commit under way is in.
    if (s.has(ObjectState::Inserted)) s.data->waitForSaveAside();
    return ObjectID(s.data->store->uuid(), s.entity, s.key);
}

ObjectContext* ManagedObject::context() const {
    return state_.has(ObjectState::Dead) ? nullptr : state_.context;
}

bool ManagedObject::isInserted() const {
    return state_.has(ObjectState::Inserted);
}
// The flags are tested first, so an object that is in the updated set but also inserted or deleted
// doesn't report as updated.
bool ManagedObject::isUpdated() const {
    return !state_.has(ObjectState::Inserted) && !state_.has(ObjectState::Deleted) && state_.data &&
           state_.data->updated.contains(const_cast<ManagedObject*>(this));
}
bool ManagedObject::isDeleted() const {
    return state_.has(ObjectState::Deleted);
}
bool ManagedObject::isFault() const {
    return state_.has(ObjectState::Fault);
}

QVariant ManagedObject::value(QStringView key) const {
    const Entity& e = entity();
    if (const Attribute* a = e.attribute(key)) return value(*a);
    if (const Relationship* r = e.relationship(key)) {
        ContextData& d = liveData(*this);
        if (r->toMany) {
            const ToManyLinks& links = d.toMany(const_cast<ManagedObject*>(this), *r);
            return QVariant::fromValue(links.members());
        }
        return QVariant::fromValue(d.toOne(const_cast<ManagedObject*>(this), *r));
    }
    unknownKey(*this, key);
}

void ManagedObject::setValue(QStringView key, const QVariant& v) {
    const Entity& e = entity();
    if (const Attribute* a = e.attribute(key)) return setValue(*a, v);
    if (const Relationship* r = e.relationship(key)) {
        // A QVariant that holds no such list or pointer converts to an empty list or nullptr, so
        // setting a null QVariant clears the relationship.
        if (r->toMany) return setToMany(key, v.value<QList<ManagedObject*>>());
        return liveData(*this).setToOne(this, *r, v.value<ManagedObject*>());
    }
    unknownKey(*this, key);
}

// For "settings.schedulingEnabled" the dot is at 8: toOne("settings") gives the next object, start
// becomes 9, and the rest is read with value(). Each key before the last must be a to-one, or
// toOne() throws; the last may be any property.
QVariant ManagedObject::valueForKeyPath(QStringView keyPath) const {
    const ManagedObject* object = this;
    qsizetype start = 0;
    while (true) {
        const qsizetype dot = keyPath.indexOf(QLatin1Char('.'), start);
        if (dot < 0) return object->value(keyPath.mid(start));
        object = object->toOne(keyPath.mid(start, dot - start));
        if (!object) return {};
        start = dot + 1;
    }
}

// A context is needed only to load a fault; loaded values can be read without one. The reference
// points into the object's own values, so copy it before anything that may change or drop them.
const QVariant& ManagedObject::value(const Attribute& attribute) const {
    ObjectState& s = ObjectState::of(this);
    if (s.has(ObjectState::Fault)) liveData(*this).fire(s);
    return s.values.at(size_t(attribute.slot));
}

void ManagedObject::setValue(const Attribute& attribute, const QVariant& v) {
    liveData(*this).setAttribute(this, attribute, v);
}

ManagedObject* ManagedObject::toOne(QStringView key) const {
    const Relationship* r = entity().relationship(key);
    if (!r || r->toMany) unknownKey(*this, key);
    return liveData(*this).toOne(const_cast<ManagedObject*>(this), *r);
}

void ManagedObject::setToOne(QStringView key, ManagedObject* object) {
    const Relationship* r = entity().relationship(key);
    if (!r || r->toMany) unknownKey(*this, key);
    liveData(*this).setToOne(this, *r, object);
}

QList<ManagedObject*> ManagedObject::toMany(QStringView key) const {
    const Relationship* r = entity().relationship(key);
    if (!r || !r->toMany) unknownKey(*this, key);
    return liveData(*this).toMany(const_cast<ManagedObject*>(this), *r).members();
}

// Builds the whole member list to count it, so it costs as much as toMany(); if you need the
// members too, take the size of that list.
int ManagedObject::toManyCount(QStringView key) const {
    return int(toMany(key).size());
}

void ManagedObject::addToMany(QStringView key, ManagedObject* object) {
    const Relationship* r = entity().relationship(key);
    if (!r || !r->toMany) unknownKey(*this, key);
    liveData(*this).addToMany(this, *r, object);
}

void ManagedObject::removeFromMany(QStringView key, ManagedObject* object) {
    const Relationship* r = entity().relationship(key);
    if (!r || !r->toMany) unknownKey(*this, key);
    liveData(*this).removeFromMany(this, *r, object);
}

// Applies the difference instead of clearing first: going from A, B to B, C removes only A, so B
// is never unlinked on the way. addToMany() is still called for B, and for repeats in the list.
void ManagedObject::setToMany(QStringView key, const QList<ManagedObject*>& objects) {
    const Relationship* r = entity().relationship(key);
    if (!r || !r->toMany) unknownKey(*this, key);
    ContextData& d = liveData(*this);
    // A list of its own, so the removals below don't change what the loop walks over.
    const QList<ManagedObject*> current = d.toMany(this, *r).members();
    const QSet<ManagedObject*> wanted(objects.begin(), objects.end());
    for (ManagedObject* o : current)
        if (!wanted.contains(o)) d.removeFromMany(this, *r, o);
    for (ManagedObject* o : objects)
        d.addToMany(this, *r, o);
}

// Attributes come before relationships, each in model order. A to-many counts here when its
// membership changed, even though rowChanged() ignores it.
QStringList ManagedObject::changedKeys() const {
    const ObjectState& s = state_;
    QStringList keys;
    for (const Attribute* a : s.entity->attributes())
        if (s.dirty.test(size_t(a->slot))) keys.append(a->name);
    for (const Relationship* r : s.entity->relationships()) {
        const Link& l = s.links[size_t(r->slot)];
        if (l.dirty || (l.many && l.many->hasChanges())) keys.append(r->name);
    }
    return keys;
}

// Takes attributes only; a relationship key throws. An inserted object has no stored value yet, so
// the answer is null.
QVariant ManagedObject::committedValue(QStringView key) const {
    const Attribute* a = entity().attribute(key);
    if (!a) unknownKey(*this, key);
    const ObjectState& s = state_;
    if (s.has(ObjectState::Inserted)) return {};
    // Must come before the slots are read, since a fault's values aren't loaded.
    if (s.has(ObjectState::Fault)) liveData(*this).fire(const_cast<ObjectState&>(s));
    // An empty committed array means no separate stored values are kept, and the current ones
    // stand for them.
    return s.committed.empty() ? s.values[size_t(a->slot)] : s.committed[size_t(a->slot)];
}

} // namespace vorn::store
