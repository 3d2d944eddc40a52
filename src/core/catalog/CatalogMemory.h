#pragma once

#include "core/util/BlockPool.h"

#include <cstddef>

namespace vorn::catalogMemory {

// Memory for the entries of catalogs' children, each holding the child's node: the catalog of a
// large tree holds hundreds of thousands of them and is read on the run's critical path, where the
// ordinary heap would hand them over a page at a time, a fault and a heap extension each. One
// pool is shared by every thread, unless the calling thread has one of its own (OwnPool). Never
// destroyed: a tree may be freed by static destructors running after any other.
BlockPool& pool();

// While one lives, the calling thread takes from a pool of its own, so that the threads reading
// one catalog together don't wait on one another. A block may be freed into any pool.
class OwnPool {
public:
    OwnPool();
    ~OwnPool();
    OwnPool(const OwnPool&) = delete;
    OwnPool& operator=(const OwnPool&) = delete;

private:
    BlockPool* previous_;
};

// A standard allocator over that pool, for the containers of the tree.
template <class T> class Allocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= BlockPool::kAlignment);

    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(pool().take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { pool().free(p, n * sizeof(T)); }

    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace vorn::catalogMemory
