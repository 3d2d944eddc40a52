#include "engine/items/ItemMemory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace vorn::engine;

namespace {

bool aligned(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) % itemMemory::kAlignment == 0;
}

} // namespace

TEST(ItemMemory, BlocksAreAlignedDistinctAndReusedBySize) {
    // Sizes of the item memory's own classes and beyond them (the ordinary heap's).
    for (const std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(1024),
                                   std::size_t(1025), std::size_t(70000)}) {
        SCOPED_TRACE(size);
        std::vector<void*> blocks;
        const std::size_t inUseBefore = itemMemory::bytesInUse();
        for (int i = 0; i < 3000; ++i) {
            void* block = itemMemory::take(size);
            ASSERT_TRUE(aligned(block));
            std::memset(block, 0xA5, size); // the whole size is usable
            blocks.push_back(block);
        }
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
        if (size <= 1024) {
            EXPECT_GE(itemMemory::bytesInUse() - inUseBefore, blocks.size() * size);
        }
        for (void* block : blocks)
            itemMemory::free(block, size);
        EXPECT_EQ(itemMemory::bytesInUse(), inUseBefore);
        if (size > 1024) continue;
        // A freed block of that size is handed out again before new memory.
        void* again = itemMemory::take(size);
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).count(again), 1u);
        itemMemory::free(again, size);
    }
}

TEST(ItemMemory, ThreadsTakeAndFreeAtOnce) {
    // Objects are made on the lookup threads and freed on the scan's: no block is handed to two
    // holders at once.
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<void*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kBlocks; ++i) {
                auto* block = static_cast<uint32_t*>(itemMemory::take(104));
                *block = uint32_t(t * kBlocks + i);
                taken[std::size_t(t)].push_back(block);
                // Frees some of its own as it goes, for the others to take again.
                if (i % 3 == 0) {
                    itemMemory::free(taken[std::size_t(t)].back(), 104);
                    taken[std::size_t(t)].pop_back();
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<void*> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (void* block : taken[std::size_t(t)]) {
            EXPECT_TRUE(distinct.insert(block).second);
            const uint32_t mark = *static_cast<uint32_t*>(block);
            EXPECT_EQ(mark / kBlocks, uint32_t(t)); // still holds what its taker wrote
        }
    for (int t = 0; t < kThreads; ++t)
        for (void* block : taken[std::size_t(t)])
            itemMemory::free(block, 104);
}

TEST(ItemMemory, BlocksMadeOnOneThreadAreFreedOnAnother) {
    // As a scan frees items its lookup threads made: each thread keeps freed blocks for its
    // next ones, and gives them back to all when it ends.
    const std::size_t inUseBefore = itemMemory::bytesInUse();
    constexpr int kMakers = 3;
    constexpr uint32_t kBlocks = 30000;
    std::mutex mutex;
    std::condition_variable handed;
    std::deque<uint32_t*> queue;
    int makersLeft = kMakers;
    std::vector<std::thread> makers;
    for (int t = 0; t < kMakers; ++t)
        makers.emplace_back([&, t] {
            for (uint32_t i = 0; i < kBlocks; ++i) {
                auto* block = static_cast<uint32_t*>(itemMemory::take(48));
                block[1] = uint32_t(t) * kBlocks + i;
                block[2] = ~block[1];
                const std::lock_guard lock(mutex);
                queue.push_back(block);
                handed.notify_one();
            }
            const std::lock_guard lock(mutex);
            --makersLeft;
            handed.notify_one();
        });
    std::set<uint32_t> seen;
    std::thread freer([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            handed.wait(lock, [&] { return !queue.empty() || makersLeft == 0; });
            if (queue.empty()) return;
            uint32_t* block = queue.front();
            queue.pop_front();
            lock.unlock();
            // Nobody else wrote to it while it was held.
            EXPECT_EQ(block[2], ~block[1]);
            EXPECT_TRUE(seen.insert(block[1]).second);
            itemMemory::free(block, 48);
        }
    });
    for (std::thread& maker : makers)
        maker.join();
    freer.join();
    EXPECT_EQ(seen.size(), std::size_t(kMakers) * kBlocks);
    EXPECT_EQ(itemMemory::bytesInUse(), inUseBefore);
}
