#include "core/catalog/CatalogMemory.h"

namespace vorn::catalogMemory {

namespace {

thread_local BlockPool* ownPool = nullptr;

BlockPool& sharedPool() {
    static BlockPool* const made = new BlockPool;
    return *made;
}

} // namespace

BlockPool& pool() {
    return ownPool ? *ownPool : sharedPool();
}

OwnPool::OwnPool() : previous_(ownPool) {
    // Never deleted: its blocks hold entries that outlive it, freed later into any pool.
    ownPool = new BlockPool;
}

OwnPool::~OwnPool() {
    // Nothing more is taken from it.
    ownPool->releaseUnused();
    ownPool = previous_;
}

} // namespace vorn::catalogMemory
