#include "core/util/BlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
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
