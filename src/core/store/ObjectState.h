#pragma once

#include "core/store/Entity.h"

#include <QHash>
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
    QSet<ManagedObject*> added;
    QSet<ManagedObject*> removed;

    bool hasChanges() const { return !added.isEmpty() || !removed.isEmpty(); }

    // The members in no particular order. A long list keeps the position of each member, so
    // that membership tests, additions and removals stay constant-time on folders of
    // hundreds of thousands of entries.
    const QList<ManagedObject*>& members() const { return members_; }
    bool contains(ManagedObject* member) const;
    // Adds a member that is not in the list yet.
    void append(ManagedObject* member);
    // Removes a member when present: the last member takes its place.
    void remove(ManagedObject* member);
    void clearMembers();

private:
    static constexpr qsizetype kIndexedFrom = 16;
    void buildIndex() const;
    QList<ManagedObject*> members_;
    mutable QHash<ManagedObject*, qsizetype> positions_; // empty until the list grows long
};

// One flag per attribute slot, without a heap allocation for up to 128 slots.
class SlotBits {
public:
    void resize(size_t count) {
        count_ = count;
        heap_.reset(count > kInline * 64 ? new quint64[(count + 63) / 64]() : nullptr);
        clear();
    }
    bool test(size_t i) const { return (words()[i / 64] >> (i % 64)) & 1u; }
    void set(size_t i, bool on) {
        quint64& w = words()[i / 64];
        w = on ? (w | (quint64(1) << (i % 64))) : (w & ~(quint64(1) << (i % 64)));
    }
    bool any() const {
        for (size_t i = 0; i < wordCount(); ++i)
            if (words()[i]) return true;
        return false;
    }
    void clear() {
        for (size_t i = 0; i < wordCount(); ++i)
            words()[i] = 0;
    }
    void setAll() {
        for (size_t i = 0; i < count_; ++i)
            set(i, true);
    }

private:
    static constexpr size_t kInline = 2;
    size_t wordCount() const { return heap_ ? (count_ + 63) / 64 : kInline; }
    quint64* words() { return heap_ ? heap_.get() : inline_; }
    const quint64* words() const { return heap_ ? heap_.get() : inline_; }
    size_t count_ = 0;
    quint64 inline_[kInline] = {0, 0};
    std::unique_ptr<quint64[]> heap_;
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
        Fault = 1, // values not loaded
        Inserted = 2,
        Deleted = 4,
        Gone = 8,  // no row in the store any more (or never had one and was dropped)
        Dead = 16, // forgotten by the context: kept only until the graveyard is emptied
    };

    ManagedObject* self = nullptr;
    ObjectContext* context = nullptr;
    ContextData* data = nullptr;
    const Entity* entity = nullptr;
    qint64 key = 0;     // "_pk"; negative while temporary
    qint64 version = 0; // "_version" of the values read
    quint8 flags = 0;
    quint32 mark = 0;    // the fetch that last listed it
    double readTime = 0; // when the values were read (monotonic seconds)
    int undoReferences = 0;
    std::vector<QVariant> values;
    // The stored values the current ones started from; filled on the first change only.
    std::vector<QVariant> committed;
    SlotBits dirty; // per attribute slot
    std::vector<Link> links;
    // Child contexts: the parent context's object this one stands for.
    ManagedObject* parentObject = nullptr;

    bool has(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on) { flags = on ? quint8(flags | f) : quint8(flags & ~f); }
    bool hasAttributeChanges() const;
    bool hasLinkChanges() const;
    bool hasChanges() const { return hasAttributeChanges() || hasLinkChanges(); }
    // Whether the object's own row no longer holds what the object has: an attribute or a
    // link kept in the row changed since it was read (to-many members live elsewhere).
    bool rowChanged() const;

    static ObjectState& of(const ManagedObject* object);
    // The object's values are changed in place (an attribute set, a merge adopting a value).
};

} // namespace vorn::store
