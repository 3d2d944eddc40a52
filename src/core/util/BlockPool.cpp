#include "core/util/BlockPool.h"

#include "core/util/HugePages.h"
#include "core/util/PoisonedMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn {

namespace {

// A small pool stays in small ordinary blocks (a thread's share of a catalog of 100,000 items
// fits), faulted in a stretch at a time; past them every block is one huge page.
constexpr std::size_t kSmallBlock = 256 * 1024;
constexpr int kSmallBlocks = 8;
// How much of a block is faulted in ahead at once.
constexpr std::uintptr_t kPopulatedStretch = 64 * 1024;

// The class of a size above kLargest, and the size of its blocks.
std::size_t largeClassOf(std::size_t size) {
    return std::size_t(std::bit_width((size - 1) / BlockPool::kLargest)) - 1;
}

std::size_t sizeOfLargeClass(std::size_t sizeClass) {
    return BlockPool::kLargest << (sizeClass + 1);
}

} // namespace

BlockPool::Class BlockPool::classFor(std::size_t size) {
    if (size > kLargest) {
        const std::size_t sizeClass = largeClassOf(size);
        return {freeLarge_[sizeClass], sizeOfLargeClass(sizeClass)};
    }
    const std::size_t sizeClass = classOf(size);
    return {free_[sizeClass], sizeOfClass(sizeClass)};
}

void* BlockPool::take(std::size_t size) {
    if (size > kLargestPooled) return ::operator new(size);
    void* block = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const Class c = classFor(size);
        if (FreeBlock* reused = c.freed) {
            unpoisonMemory(reused, c.bytes);
            c.freed = reused->next;
            block = reused;
        } else {
            block = carve(c.bytes);
        }
        if (block) inUse_ += c.bytes;
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void BlockPool::free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > kLargestPooled) {
        ::operator delete(block);
        return;
    }
    const std::lock_guard lock(mutex_);
    const Class c = classFor(size);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = c.freed;
    c.freed = freed;
    poisonMemory(freed, c.bytes);
    inUse_ -= c.bytes;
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
        unpoisonMemory(block, bytes);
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
        populateTo(next_ + fit * bytes);
        unpoisonMemory(next_, fit * bytes);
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
    if constexpr (kChecksAddresses) {
        FreeBlock* block = first;
        for (std::size_t i = 0; i < count; ++i) {
            FreeBlock* next = block->next;
            poisonMemory(block, sizeOfClass(sizeClass));
            block = next;
        }
    }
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
    if (next_ && from < end) {
        (void)::madvise(reinterpret_cast<void*>(from), std::size_t(end - from), MADV_DONTNEED);
        populated_ = std::min(populated_, reinterpret_cast<char*>(from));
    }
}

char* BlockPool::carve(std::size_t bytes) {
    if (std::size_t(end_ - next_) < bytes && !grow()) return nullptr;
    char* block = next_;
    next_ += bytes;
    populateTo(next_);
    unpoisonMemory(block, bytes);
    return block;
}

void BlockPool::populateTo(const char* upTo) {
    if (upTo <= populated_) return;
    // A stretch at a time, so that a pool holds little more than it handed out.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto wanted = std::max(reinterpret_cast<std::uintptr_t>(upTo),
                                 reinterpret_cast<std::uintptr_t>(populated_) + kPopulatedStretch);
    char* to = std::min(end_, reinterpret_cast<char*>((wanted + page - 1) / page * page));
    // Faulted in by one call rather than a page at a time as blocks are taken: where a fault is
    // a trip through the hypervisor, a stretch costs what a few faults would. Only advice:
    // without it the pages fault in as before.
    (void)::madvise(populated_, std::size_t(to - populated_), MADV_POPULATE_WRITE);
    populated_ = to;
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
    poisonMemory(map, size);
    populated_ = next_;
    ++blocks_;
    return true;
}

} // namespace vorn
