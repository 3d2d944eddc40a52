#include "engine/items/ItemMemory.h"

#include "core/util/BlockPool.h"

namespace vorn::engine::itemMemory {

namespace {

static_assert(kAlignment == BlockPool::kAlignment);

// Never destroyed: items may be freed by static destructors running after any other.
BlockPool& pool() {
    static BlockPool* const made = new BlockPool;
    return *made;
}

} // namespace

void* take(std::size_t size) {
    return pool().take(size);
}

void free(void* block, std::size_t size) noexcept {
    pool().free(block, size);
}

std::size_t bytesInUse() {
    return pool().bytesInUse();
}

} // namespace vorn::engine::itemMemory
