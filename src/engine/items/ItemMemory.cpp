#include "engine/items/ItemMemory.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace vorn::engine::itemMemory {

namespace {

// Sizes are kept in steps of the objects' alignment; larger ones go to the ordinary heap.
constexpr std::size_t kStep = kAlignment;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kClasses = kLargest / kStep;
// A small tree stays in small ordinary blocks; past them every block is one huge page.
constexpr std::size_t kSmallBlock = 256 * 1024;
constexpr int kSmallBlocks = 4;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

struct FreeBlock {
    FreeBlock* next;
};
static_assert(sizeof(FreeBlock) <= kStep);

class Pool {
public:
    void* take(std::size_t size) {
        const std::size_t sizeClass = classOf(size);
        const std::lock_guard lock(mutex_);
        const std::size_t bytes = (sizeClass + 1) * kStep;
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

    void free(void* block, std::size_t size) noexcept {
        const std::size_t sizeClass = classOf(size);
        const std::lock_guard lock(mutex_);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = free_[sizeClass];
        free_[sizeClass] = freed;
        inUse_ -= (sizeClass + 1) * kStep;
    }

    std::size_t bytesInUse() {
        const std::lock_guard lock(mutex_);
        return inUse_;
    }

private:
    static std::size_t classOf(std::size_t size) { return (size + kStep - 1) / kStep - 1; }

    // The rest of the current block is left unused: every size fits in a new one.
    bool grow() {
        const bool huge = blocks_ >= kSmallBlocks;
        const std::size_t size = huge ? kHugePage : kSmallBlock;
        // A huge page needs a block aligned to its size: map twice that and trim.
        const std::size_t mapped = huge ? 2 * size : size;
        void* map =
            ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return false;
        auto* start = static_cast<char*>(map);
        if (huge) {
            const auto address = reinterpret_cast<std::uintptr_t>(start);
            char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
            if (aligned > start) ::munmap(start, std::size_t(aligned - start));
            if (aligned + size < start + mapped)
                ::munmap(aligned + size, std::size_t(start + mapped - (aligned + size)));
            start = aligned;
            // Only advice: without huge pages the block is faulted in page by page as before.
            (void)::madvise(start, size, MADV_HUGEPAGE);
        }
        next_ = start;
        end_ = start + size;
        ++blocks_;
        return true;
    }

    std::mutex mutex_;
    std::array<FreeBlock*, kClasses> free_{};
    char* next_ = nullptr;
    char* end_ = nullptr;
    int blocks_ = 0;
    std::size_t inUse_ = 0;
};

// Never destroyed: items may be freed by static destructors running after any other.
Pool& pool() {
    static Pool* const made = new Pool;
    return *made;
}

} // namespace

void* take(std::size_t size) {
    if (size > kLargest) return ::operator new(size);
    void* block = pool().take(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > kLargest) {
        ::operator delete(block);
        return;
    }
    pool().free(block, size);
}

std::size_t bytesInUse() {
    return pool().bytesInUse();
}

} // namespace vorn::engine::itemMemory
