#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace vorn {

// Small blocks, packed by size without a header each, carved from large blocks that the kernel
// backs with huge pages where it can: what a process keeps hundreds of thousands of (a scan's
// items, a catalog's nodes) would otherwise be handed over a page at a time, one fault each.
//
// A freed block is reused for the next one of its size; large blocks are never handed back to
// the system, which is right for a process that serves one preview or run. Any thread may take
// and free; a block is freed with the size it was taken with, and is aligned for objects of
// alignment kAlignment. Sizes above kLargest up to kLargestPooled (a catalog folder's table of
// children, for one) are rounded up to a power of two and kept apart; larger ones go to the
// ordinary heap. Where the build checks addresses, what the pool holds and hasn't handed out
// (free blocks, the rest of a large block) is marked poisoned.
class BlockPool {
public:
    static constexpr std::size_t kAlignment = 8;
    static constexpr std::size_t kLargest = 1024;
    static constexpr std::size_t kLargestPooled = 64 * 1024;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Throws std::bad_alloc when the system has no more memory to give.
    void* take(std::size_t size);
    void free(void* block, std::size_t size) noexcept;
    // The bytes of the blocks taken and not freed, as their sizes were rounded (the ordinary
    // heap's ones above kLargestPooled not included).
    std::size_t bytesInUse();
    // Hands the pages of the current large block that no block was taken from back to the
    // system: a huge page is resident whole from its first use, so a pool that is done taking
    // (a thread's own, once its work is over) would otherwise keep up to one nearly unused. They
    // are still the pool's: taking from them later brings them back, zeroed.
    void releaseUnused() noexcept;

    // A free block, chained to the next through its first word.
    struct FreeBlock {
        FreeBlock* next;
    };
    // The sizes up to kLargest fall in classes of kAlignment bytes each; a block's size is its
    // class's largest.
    static constexpr std::size_t kClasses = kLargest / kAlignment;
    static std::size_t classOf(std::size_t size) {
        return (size + kAlignment - 1) / kAlignment - 1;
    }
    static std::size_t sizeOfClass(std::size_t sizeClass) { return (sizeClass + 1) * kAlignment; }

    // For a cache that keeps free blocks of its own: up to count blocks of one size, at most
    // kLargest, taken under one lock and chained, the last with no next. Answers how many were
    // taken into *first; none only when the system has no more memory to give.
    std::size_t takeChain(std::size_t size, std::size_t count, FreeBlock** first);
    // Frees count chained blocks of one size under one lock, first to last.
    void freeChain(FreeBlock* first, FreeBlock* last, std::size_t count, std::size_t size) noexcept;

private:
    static_assert(sizeof(FreeBlock) <= kAlignment);

    // The free blocks of a size's class, and how large its blocks are. Under the lock.
    struct Class {
        FreeBlock*& freed;
        std::size_t bytes;
    };
    Class classFor(std::size_t size);
    // The next bytes of the current block, after a new one if they don't fit; null when the
    // system has no more memory to give. Under the lock.
    char* carve(std::size_t bytes);
    // Faults in the current block up to upTo, and a stretch beyond. Under the lock.
    void populateTo(const char* upTo);
    bool grow();

    // The sizes above kLargest, one class per power of two.
    static constexpr std::size_t kLargeClasses = 6;
    static_assert(kLargest << kLargeClasses == kLargestPooled);

    std::mutex mutex_;
    std::array<FreeBlock*, kClasses> free_{};
    std::array<FreeBlock*, kLargeClasses> freeLarge_{};
    char* next_ = nullptr;
    char* end_ = nullptr;
    // Where the faulted-in part of the current block ends.
    char* populated_ = nullptr;
    int blocks_ = 0;
    std::size_t inUse_ = 0;
};

} // namespace vorn
