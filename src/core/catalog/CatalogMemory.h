#pragma once

#include "core/util/BlockPool.h"

#include <cstddef>

namespace vorn::catalogMemory {

// Memory for catalogs' children, each holding the child's node and name: the catalog of a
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

} // namespace vorn::catalogMemory
