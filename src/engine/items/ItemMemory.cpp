#include "engine/items/ItemMemory.h"

#include "core/util/BlockPool.h"

#include <array>
#include <cstdint>
#include <new>

namespace vorn::engine::itemMemory {

namespace {

static_assert(kAlignment == BlockPool::kAlignment);

using FreeBlock = BlockPool::FreeBlock;

// Never destroyed: items may be freed by static destructors running after any other.
BlockPool& pool() {
    static BlockPool* const made = new BlockPool;
    return *made;
}

// Each thread keeps a few free blocks of each size of its own, so that making and freeing an
// item takes no lock: the pool's lock is taken once per batch of blocks moved in or out.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kMostKept = 2 * kBatch;

// Trivially destructible, so it is never destroyed: a block freed on this thread after its
// blocks went back to the pool (by a static destructor) goes to the pool straight away.
struct ThreadCache {
    std::array<FreeBlock*, BlockPool::kClasses> first;
    std::array<std::uint8_t, BlockPool::kClasses> count;
    bool armed;
    bool closed;
};
static_assert(kMostKept < 255);
thread_local ThreadCache cache{};

void giveBack(std::size_t sizeClass, std::size_t keep) noexcept {
    FreeBlock*& first = cache.first[sizeClass];
    std::uint8_t& count = cache.count[sizeClass];
    if (count <= keep) return;
    // The blocks freed last stay: they are the likeliest to be in the processor's cache.
    FreeBlock* kept = nullptr;
    FreeBlock* given = first;
    for (std::size_t i = 0; i < keep; ++i) {
        kept = given;
        given = given->next;
    }
    FreeBlock* last = given;
    while (last->next)
        last = last->next;
    pool().freeChain(given, last, count - keep, BlockPool::sizeOfClass(sizeClass));
    if (kept)
        kept->next = nullptr;
    else
        first = nullptr;
    count = std::uint8_t(keep);
}

// Gives the thread's blocks back to the pool when the thread ends.
struct ThreadCacheReturn {
    ~ThreadCacheReturn() {
        for (std::size_t c = 0; c < BlockPool::kClasses; ++c)
            giveBack(c, 0);
        cache.closed = true;
    }
};
thread_local ThreadCacheReturn cacheReturn;

[[gnu::noinline]] void arm() {
    cache.armed = true;
    (void)&cacheReturn; // made on first use, so its destructor runs when the thread ends
}

[[gnu::noinline]] FreeBlock* refill(std::size_t size) {
    FreeBlock* first = nullptr;
    const std::size_t taken = pool().takeChain(size, kBatch, &first);
    if (!taken) throw std::bad_alloc();
    const std::size_t sizeClass = BlockPool::classOf(size);
    cache.first[sizeClass] = first;
    cache.count[sizeClass] = std::uint8_t(taken);
    return first;
}

} // namespace

void* take(std::size_t size) {
    if (size > BlockPool::kLargest || cache.closed) return pool().take(size);
    if (!cache.armed) arm();
    const std::size_t sizeClass = BlockPool::classOf(size);
    FreeBlock* block = cache.first[sizeClass];
    if (!block) block = refill(size);
    cache.first[sizeClass] = block->next;
    --cache.count[sizeClass];
    return block;
}

void free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > BlockPool::kLargest || cache.closed) {
        pool().free(block, size);
        return;
    }
    if (!cache.armed) arm();
    const std::size_t sizeClass = BlockPool::classOf(size);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = cache.first[sizeClass];
    cache.first[sizeClass] = freed;
    if (++cache.count[sizeClass] > kMostKept) giveBack(sizeClass, kBatch);
}

std::size_t bytesInUse() {
    std::size_t kept = 0;
    for (std::size_t c = 0; c < BlockPool::kClasses; ++c)
        kept += cache.count[c] * BlockPool::sizeOfClass(c);
    return pool().bytesInUse() - kept;
}

} // namespace vorn::engine::itemMemory
