#include "core/util/BlockPool.h"
#include "core/util/PoisonedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using namespace vorn;

TEST(BlockPool, BlocksKeepTheirBytesWhenTheUnusedRestIsReleasedAndTakingGoesOn) {
    BlockPool pool;
    // Enough to pass the small blocks into huge ones, then one release after another.
    std::vector<char*> taken;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20000; ++i) {
            auto* block = static_cast<char*>(pool.take(96));
            std::memset(block, char(taken.size() % 251), 96);
            taken.push_back(block);
        }
        const std::size_t inUse = pool.bytesInUse();
        pool.releaseUnused();
        EXPECT_EQ(pool.bytesInUse(), inUse);
    }
    // A block taken from the released pages holds what is written to it.
    auto* after = static_cast<char*>(pool.take(96));
    std::memset(after, 0x5a, 96);
    taken.push_back(after);
    for (std::size_t i = 0; i + 1 < taken.size(); ++i)
        for (int b = 0; b < 96; ++b)
            ASSERT_EQ(taken[i][b], char(i % 251)) << "block " << i;
    EXPECT_EQ(after[95], 0x5a);
    for (char* block : taken)
        pool.free(block, 96);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    // A pool that never took anything has nothing to release.
    BlockPool empty;
    empty.releaseUnused();
    EXPECT_EQ(empty.bytesInUse(), 0u);
}

TEST(BlockPool, ChainsOfBlocksAreTakenAndFreedAsSingleOnes) {
    BlockPool pool;
    void* single = pool.take(40);
    pool.free(single, 40);
    BlockPool::FreeBlock* first = nullptr;
    ASSERT_EQ(pool.takeChain(40, 50, &first), 50u);
    EXPECT_EQ(pool.bytesInUse(), 50 * BlockPool::sizeOfClass(BlockPool::classOf(40)));
    std::set<void*> chained;
    BlockPool::FreeBlock* last = nullptr;
    for (BlockPool::FreeBlock* block = first; block; block = block->next) {
        EXPECT_TRUE(chained.insert(block).second);
        last = block;
    }
    EXPECT_EQ(chained.size(), 50u);
    // The freed block comes back before new memory.
    EXPECT_EQ(chained.count(single), 1u);
    pool.freeChain(first, last, 50, 40);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    // What a chain freed is taken again, one at a time.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(chained.count(pool.take(40)), 1u);
}

TEST(BlockPool, LargerBlocksUpToTheLargestPooledAreRoundedToAPowerOfTwoAndTakenAgainOnceFreed) {
    BlockPool pool;
    struct Case {
        std::size_t size;
        std::size_t rounded;
    };
    const Case cases[] = {{BlockPool::kLargest + 1, 2 * BlockPool::kLargest},
                          {3000, 4096},
                          {8192, 8192},
                          {BlockPool::kLargestPooled, BlockPool::kLargestPooled}};
    for (const Case& c : cases) {
        auto* block = static_cast<char*>(pool.take(c.size));
        EXPECT_EQ(pool.bytesInUse(), c.rounded) << c.size;
        std::memset(block, 0x33, c.size);
        // A neighbour of the same class doesn't overlap it.
        auto* neighbour = static_cast<char*>(pool.take(c.rounded));
        std::memset(neighbour, 0x44, c.rounded);
        EXPECT_EQ(block[c.size - 1], 0x33) << c.size;
        pool.free(neighbour, c.rounded);
        pool.free(block, c.size);
        EXPECT_EQ(pool.bytesInUse(), 0u) << c.size;
        // Any size of the class takes the freed block back.
        EXPECT_EQ(pool.take(c.rounded - c.rounded / 4 + 1), block) << c.size;
        pool.free(block, c.rounded);
    }
    // Larger ones are the ordinary heap's and not counted.
    void* heap = pool.take(BlockPool::kLargestPooled + 1);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    pool.free(heap, BlockPool::kLargestPooled + 1);
}

TEST(BlockPool, WhatThePoolHoldsAndHasntHandedOutIsPoisonedForTheAddressChecker) {
    if (!kChecksAddresses) GTEST_SKIP() << "needs a build that checks addresses";
    BlockPool pool;
    auto* first = static_cast<char*>(pool.take(48));
    EXPECT_FALSE(isPoisoned(first));
    EXPECT_FALSE(isPoisoned(first + 47));
    // The rest of the large block isn't handed out yet.
    EXPECT_TRUE(isPoisoned(first + 48));
    pool.free(first, 48);
    EXPECT_TRUE(isPoisoned(first));
    auto* again = static_cast<char*>(pool.take(48));
    EXPECT_EQ(again, first);
    EXPECT_FALSE(isPoisoned(again + 47));

    // Blocks handed out in a chain are the taker's until freed in one.
    BlockPool::FreeBlock* chain = nullptr;
    ASSERT_EQ(pool.takeChain(64, 4, &chain), 4u);
    std::vector<BlockPool::FreeBlock*> blocks;
    for (BlockPool::FreeBlock* block = chain; block; block = block->next)
        blocks.push_back(block);
    ASSERT_EQ(blocks.size(), 4u);
    for (BlockPool::FreeBlock* block : blocks)
        EXPECT_FALSE(isPoisoned(reinterpret_cast<char*>(block) + 63));
    pool.freeChain(blocks.front(), blocks.back(), 4, 64);
    for (BlockPool::FreeBlock* block : blocks)
        EXPECT_TRUE(isPoisoned(block));

    // Larger sizes are pooled apart, and poisoned alike.
    auto* large = static_cast<char*>(pool.take(3000));
    EXPECT_FALSE(isPoisoned(large + 2999));
    pool.free(large, 3000);
    EXPECT_TRUE(isPoisoned(large + 2999));
}
