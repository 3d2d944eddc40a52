#pragma once

#include "core/store/Entity.h"

#include <QList>
#include <QSet>
#include <QVariant>

#include <memory>
#include <vector>

namespace vorn::store {

class ManagedObject;
class ObjectContext;
struct ContextData;

// The members of a to-many, with what changed since the last save. Members are known only
// once loaded; the changes are kept either way, so a to-many changed through its inverse
// need not be read first.
struct ToManyLinks {
    bool loaded = false;
    QList<ManagedObject*> members;
    QSet<ManagedObject*> added;
    QSet<ManagedObject*> removed;

    bool hasChanges() const { return !added.isEmpty() || !removed.isEmpty(); }
};

// One relationship of one object.
struct Link {
    // To-one: the destination once known; key: the destination's "_pk" as read or last saved
    // (0: none). resolved says target is current.
    ManagedObject* target = nullptr;
    qint64 key = 0;
    bool resolved = false;
    bool dirty = false; // changed since the last save
    std::unique_ptr<ToManyLinks> many;
};

// Everything a context knows about one of its objects.
struct ObjectState {
    enum Flag : quint8 {
        Fault = 1,      // values not loaded
        Inserted = 2,
        Deleted = 4,
        Gone = 8,       // no row in the store any more (or never had one and was dropped)
        Dead = 16,      // forgotten by the context: kept only until the graveyard is emptied
    };

    ManagedObject* self = nullptr;
    ObjectContext* context = nullptr;
    ContextData* data = nullptr;
    const Entity* entity = nullptr;
    qint64 key = 0;       // "_pk"; negative while temporary
    qint64 version = 0;   // "_version" of the values read
    quint8 flags = 0;
    quint32 mark = 0;     // the fetch that last listed it
    double readTime = 0;  // when the values were read (monotonic seconds)
    int undoReferences = 0;
    std::vector<QVariant> values;
    // The stored values the current ones started from; filled on the first change only.
    std::vector<QVariant> committed;
    std::vector<bool> dirty; // per attribute slot
    std::vector<Link> links;
    // Child contexts: the parent context's object this one stands for.
    ManagedObject* parentObject = nullptr;

    bool has(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on) { flags = on ? quint8(flags | f) : quint8(flags & ~f); }
    bool hasAttributeChanges() const;
    bool hasLinkChanges() const;
    bool hasChanges() const { return hasAttributeChanges() || hasLinkChanges(); }

    static ObjectState& of(const ManagedObject* object);
};

} // namespace vorn::store
