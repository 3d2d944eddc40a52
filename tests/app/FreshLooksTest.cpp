#include "app/roots/FreshLooks.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vorn;

namespace {

constexpr int kKeys = app::FreshLooks<int, int>::kKeysBeforeDropping;

} // namespace

// Once it knows many keys, the looks may forget keys: never those with fresh answers.
TEST(FreshLooks, ManyKeysKeepTheFreshAnswers) {
    QObject owner;
    int seen = 0;
    app::FreshLooks<int, int> looks([](const int& key) { return key * 2; }, &owner,
                                    [&seen](const int&) { ++seen; }, 3'600'000);
    for (int round = 0; round < 3; ++round) {
        for (int key = round * kKeys; key < (round + 1) * kKeys; ++key)
            looks.answer(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen == (round + 1) * kKeys; }, 10'000));
    }
    EXPECT_EQ(looks.answer(7), 14);
    EXPECT_EQ(looks.keysKnown(), 3 * kKeys);
}

// A window that showed many places over a long session doesn't keep them all: a stale answer
// goes once nobody asked for its key between two drops. One asked for since the last drop is
// still drawn, and keeps its answer, as does the key asked when the drop comes: forgetting
// them would show nothing in their place until the next answer came.
TEST(FreshLooks, StaleAnswersGoOnlyWhenNotAskedForSinceTheLastDrop) {
    QObject owner;
    // Looks may outlive the test when it fails.
    auto looksRun = std::make_shared<std::atomic<int>>(0);
    int seen = 0;
    // Each look answers differently, so every look that ends is seen.
    app::FreshLooks<int, int> looks([looksRun](const int&) { return ++*looksRun; }, &owner,
                                    [&seen](const int&) { ++seen; }, 0);
    for (int key = 0; key < kKeys; ++key)
        looks.answer(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == kKeys; }, 10'000));

    // The first drop: every key was asked for since the looks began.
    EXPECT_EQ(looks.answer(kKeys), std::nullopt);
    EXPECT_EQ(looks.keysKnown(), kKeys + 1);
    EXPECT_TRUE(looks.answer(7).has_value());
    for (int key = kKeys + 1; key < 2 * kKeys; ++key)
        looks.answer(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == 2 * kKeys + 1; }, 10'000));

    // The second drop, when 9 is asked for: the older keys go but 7 and 9.
    EXPECT_TRUE(looks.answer(9).has_value());
    EXPECT_EQ(looks.keysKnown(), kKeys + 2);
    EXPECT_TRUE(looks.answer(7).has_value());
    EXPECT_EQ(looks.answer(8), std::nullopt);
}
