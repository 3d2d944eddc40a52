#include "core/util/BlockPool.h"

#include "core/util/HugePages.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn {

namespace {

// A small pool stays in small ordinary blocks; past them every block is one huge page.
constexpr std::size_t kSmallBlock = 256 * 1024;
constexpr int kSmallBlocks = 4;

} // namespace

void* BlockPool::take(std::size_t size) {
    if (size > kLargest) return ::operator new(size);
    void* block = takeSmall(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* BlockPool::takeSmall(std::size_t size) {
    const std::size_t sizeClass = classOf(size);
    const std::lock_guard lock(mutex_);
    const std::size_t bytes = sizeOfClass(sizeClass);
    if (FreeBlock* reused = free_[sizeClass]) {
        free_[sizeClass] = reused->next;
        inUse_ += bytes;
        return reused;
    }
    if (std::size_t(end_ - next_) < bytes && !grow()) return nullptr;
    void* block = next_;
    next_ += bytes;
    inUse_ += bytes;
    return block;
}

void BlockPool::free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > kLargest) {
        ::operator delete(block);
        return;
    }
    const std::size_t sizeClass = classOf(size);
    const std::lock_guard lock(mutex_);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[sizeClass];
    free_[sizeClass] = freed;
    inUse_ -= sizeOfClass(sizeClass);
}

std::size_t BlockPool::takeChain(std::size_t size, std::size_t count, FreeBlock** first) {
    const std::size_t sizeClass = classOf(size);
    const std::size_t bytes = sizeOfClass(sizeClass);
    const std::lock_guard lock(mutex_);
    FreeBlock* chain = nullptr;
    std::size_t taken = 0;
    // Freed blocks first, as for a single one; then new ones.
    for (; taken < count && free_[sizeClass]; ++taken) {
        FreeBlock* block = free_[sizeClass];
        free_[sizeClass] = block->next;
        block->next = chain;
        chain = block;
    }
    while (taken < count) {
        const std::size_t fit = std::min(count - taken, std::size_t(end_ - next_) / bytes);
        if (!fit) {
            if (!grow()) break;
            continue;
        }
        // Chained from the last up, so that they are handed out up through memory.
        for (std::size_t i = fit; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(next_ + i * bytes);
            block->next = chain;
            chain = block;
        }
        next_ += fit * bytes;
        taken += fit;
    }
    inUse_ += taken * bytes;
    *first = chain;
    return taken;
}

void BlockPool::freeChain(FreeBlock* first, FreeBlock* last, std::size_t count,
                          std::size_t size) noexcept {
    if (!count) return;
    const std::size_t sizeClass = classOf(size);
    const std::lock_guard lock(mutex_);
    last->next = free_[sizeClass];
    free_[sizeClass] = first;
    inUse_ -= count * sizeOfClass(sizeClass);
}

std::size_t BlockPool::bytesInUse() {
    const std::lock_guard lock(mutex_);
    return inUse_;
}

void BlockPool::releaseUnused() noexcept {
    const std::lock_guard lock(mutex_);
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(next_) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    if (next_ && from < end)
        (void)::madvise(reinterpret_cast<void*>(from), std::size_t(end - from), MADV_DONTNEED);
}

// The rest of the current block is left unused: every size fits in a new one.
bool BlockPool::grow() {
    const bool huge = blocks_ >= kSmallBlocks;
    const std::size_t size = huge ? kHugePageSize : kSmallBlock;
    void* map =
        huge ? mapHugePages(size)
             : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!map || map == MAP_FAILED) return false;
    next_ = static_cast<char*>(map);
    end_ = next_ + size;
    ++blocks_;
    return true;
}

} // namespace vorn
