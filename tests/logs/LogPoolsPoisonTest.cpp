// A log's items and names live in blocks of their own pools: where the build checks addresses,
// the part of a block not yet handed out is poisoned, so a write past an item or a name is seen.
#include "logs/reader/NameStore.h"
#include "logs/reader/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vorn;

namespace {

struct Node {
    std::uint64_t a = 1;
    std::uint64_t b = 2;
};

} // namespace

TEST(LogPoolsPoison, WhatAPoolHasntHandedOutIsPoisoned) {
    if (!kChecksAddresses) GTEST_SKIP() << "needs a build that checks addresses";
    logs::NodePool<Node> nodes;
    Node* first = nodes.make();
    EXPECT_FALSE(isPoisoned(&first->b));
    EXPECT_TRUE(isPoisoned(first + 1));
    Node* second = nodes.make();
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(isPoisoned(&second->b));

    logs::NameStore names;
    const char16_t* name = names.keep(QStringView(u"photo.jpg"));
    EXPECT_FALSE(isPoisoned(name + 8));
    EXPECT_TRUE(isPoisoned(name + 9));
    const char16_t* next = names.keep(QLatin1StringView("a"));
    EXPECT_EQ(next, name + 9);
    EXPECT_FALSE(isPoisoned(next));
    EXPECT_TRUE(isPoisoned(next + 1));
}
