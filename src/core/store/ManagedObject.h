#pragma once

#include "core/store/Entity.h"
#include "core/store/ObjectID.h"
#include "core/store/ObjectState.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <vector>

namespace vorn::store {

class ObjectContext;
struct ContextData;

// The base of every object a context holds: one row of a store, reached by key.
//
// A model class derives from it, adds typed accessors over value()/setValue() and overrides
// the hooks; it must be default-constructible (Model::setClass makes it). The context owns its
// objects: never delete one yourself. A pointer stays valid while the object is registered in
// its context; an object deleted and saved, or inserted and rolled back, stays readable until
// the context's next save, rollback or reset (so did-save observers can still read it).
//
// Keys: an attribute's value is its QVariant (null QVariant = no value); a to-one reads as
// QVariant::fromValue<ManagedObject*>; a to-many as QVariant::fromValue<QList<ManagedObject*>>.
// An unknown key is a programming error (InternalErrorException).
class ManagedObject {
public:
    ManagedObject();
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const Entity& entity() const;
    const QString& entityName() const { return entity().name(); }
    bool isKindOf(QStringView entityName) const { return entity().isKindOf(entityName); }
    ObjectID objectID() const;
    // nullptr once the object has been destroyed by its context's bookkeeping.
    ObjectContext* context() const;

    bool isInserted() const; // inserted and not yet saved
    bool isUpdated() const;  // changed since it was fetched or saved
    bool isDeleted() const;  // deleted (saved or not)
    bool isFault() const;    // values not loaded yet (they load on first access)
    bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }

    // Generic access by key (attributes and relationships).
    QVariant value(QStringView key) const;
    void setValue(QStringView key, const QVariant& value);
    // "settings.schedulingEnabled": follows to-ones; a null on the way gives a null QVariant.
    QVariant valueForKeyPath(QStringView keyPath) const;

    // Attributes by their resolved description: no name lookup (hot paths).
    const QVariant& value(const Attribute& attribute) const;
    void setValue(const Attribute& attribute, const QVariant& value);

    // Relationships.
    ManagedObject* toOne(QStringView key) const;
    void setToOne(QStringView key, ManagedObject* object);
    // The members (in no particular order: sort by "order" where the model orders them).
    QList<ManagedObject*> toMany(QStringView key) const;
    int toManyCount(QStringView key) const;
    void addToMany(QStringView key, ManagedObject* object);
    void removeFromMany(QStringView key, ManagedObject* object);
    void setToMany(QStringView key, const QList<ManagedObject*>& objects);

    template <typename T> T* toOneAs(QStringView key) const { return dynamic_cast<T*>(toOne(key)); }
    template <typename T> QList<T*> toManyAs(QStringView key) const {
        QList<T*> out;
        for (ManagedObject* o : toMany(key))
            if (T* t = dynamic_cast<T*>(o)) out.append(t);
        return out;
    }

    // Keys changed since the object was fetched or last saved.
    QStringList changedKeys() const;
    // An attribute's value as last read from or written to the store.
    QVariant committedValue(QStringView key) const;

protected:
    // Called once when the object is inserted into a context (set defaults that need code:
    // a fresh UUID, a localised name). Changes made here count as part of the insert.
    virtual void awakeFromInsert() {}
    // Called when the object's values are loaded from the store: the first time, and again
    // after it was turned into a fault (refresh without merging). A fetch that only brings
    // newer stored values into a loaded object doesn't call it.
    virtual void awakeFromFetch() {}
    // Called just before the object's values are dropped (refresh without merge, reset).
    virtual void willTurnIntoFault() {}

private:
    friend class ObjectContext;
    friend struct ObjectState;
    friend struct ContextData;
    ObjectState state_; // the context's bookkeeping, kept inline: one allocation per object
};

} // namespace vorn::store

Q_DECLARE_METATYPE(vorn::store::ManagedObject*)
