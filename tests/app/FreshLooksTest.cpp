#include "app/FreshLooks.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;

// Once it knows many keys, the looks forget the keys whose answers are stale and keep the
// fresh ones: a window that showed many places over a long session doesn't keep them all.
TEST(FreshLooks, ManyKeysDropTheStaleAnswersAndKeepTheFreshOnes) {
    struct Case {
        const char* name;
        qint64 freshMs;
        qsizetype knownAfterOneMore;
    };
    constexpr int kKeys = app::FreshLooks<int, int>::kKeysBeforeDropping;
    const Case cases[] = {
        {"stale at once", 0, 1},
        {"fresh for an hour", 3'600'000, kKeys + 1},
    };
    for (const Case& c : cases) {
        QObject owner;
        int seen = 0;
        app::FreshLooks<int, int> looks([](const int& key) { return key * 2; }, &owner,
                                        [&seen](const int&) { ++seen; }, c.freshMs);
        for (int key = 0; key < kKeys; ++key)
            looks.answer(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen == kKeys; }, 10'000)) << c.name;
        EXPECT_EQ(looks.keysKnown(), kKeys) << c.name;

        EXPECT_EQ(looks.answer(kKeys), std::nullopt) << c.name;
        EXPECT_EQ(looks.keysKnown(), c.knownAfterOneMore) << c.name;
        // A kept key answers at once; a dropped one is looked at again.
        EXPECT_EQ(looks.answer(7).has_value(), c.knownAfterOneMore > 1) << c.name;
    }
}
