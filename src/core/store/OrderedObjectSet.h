/*
 * Keeps object pointers in a vector of slots, in order of addition, and a hash from each pointer
 * to its slot. Removal finds the slot through the hash and nulls it, and the iterators step over
 * such holes. Both containers must change together, since the hash gives the size and membership
 * while the vector gives the order. The objects aren't owned.
 */
#pragma once

#include <QHash>

#include <cstddef>
#include <iterator>
#include <vector>

namespace vorn::store {

class ManagedObject;

// Objects in the order they were added, with constant-time removal: a context's new objects,
// many of which may be deleted again before a save (a temporary file recorded as created and
// then as deleted). Removal leaves a hole that iteration skips; holes are squeezed out once
// they are the majority.
class OrderedObjectSet {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ManagedObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = ManagedObject* const*;
        using reference = ManagedObject* const&;

        const_iterator() = default;
        // Skipping at once lets begin() land on an object when the first slots are holes, and
        // makes it equal end() when no object is left.
        const_iterator(const std::vector<ManagedObject*>* entries, size_t at)
            : slots_(entries), at_(at) {
            skipHoles();
        }
        reference operator*() const { return (*slots_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            skipHoles();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        // Compares positions alone, so both iterators must come from the same set.
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        void skipHoles() {
            while (at_ < slots_->size() && !(*slots_)[at_])
                ++at_;
        }
        const std::vector<ManagedObject*>* slots_ = nullptr;
        size_t at_ = 0;
    };

    const_iterator begin() const { return {&slots_, 0}; }
    const_iterator end() const { return {&slots_, slots_.size()}; }
    bool empty() const { return positions_.isEmpty(); }
    size_t size() const { return size_t(positions_.size()); }
    bool contains(ManagedObject* object) const { return positions_.contains(object); }

    // The object must not be null, since null marks a hole. One already present keeps its place;
    // one removed and added again goes to the end.
    void append(ManagedObject* object) {
        if (positions_.contains(object)) return;
        positions_.insert(object, slots_.size());
        slots_.push_back(object);
    }

    void remove(ManagedObject* object) {
        auto it = positions_.find(object);
        if (it == positions_.end()) return;
        slots_[*it] = nullptr;
        positions_.erase(it);
        // With 100 slots, 50 objects left don't trigger this (100 < 100 fails) but 49 do.
        // Compacting shifts later objects to lower slots, so an iterator held across a removal may
        // then point at another object.
        if (slots_.size() > 64 && size_t(positions_.size()) * 2 < slots_.size()) compact();
    }

    void clear() {
        slots_.clear();
        positions_.clear();
    }

    std::vector<ManagedObject*> toVector() const { return {begin(), end()}; }

private:
    void compact() {
        std::vector<ManagedObject*> kept;
        kept.reserve(size_t(positions_.size()));
        for (ManagedObject* o : slots_)
            if (o) {
                // Overwrites the entry the object already has, so the hash keeps its size and
                // matches the new slots.
                positions_[o] = kept.size();
                kept.push_back(o);
            }
        slots_ = std::move(kept);
    }
    std::vector<ManagedObject*> slots_;
    QHash<ManagedObject*, size_t> positions_;
};

} // namespace vorn::store
