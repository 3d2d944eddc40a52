/*
 * Pins the exact wording of sizes, time spans and small numbers as shown to the user, mostly at
 * the values where the unit or form changes.
 */
#include "core/codes/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;

TEST(Formatting, HumanizedSizes) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB (1024 bytes)"},
        {1536, "1.50 KB (1536 bytes)"},
        {1048575, "1024.00 KB (1048575 bytes)"},
        {1048576, "1.00 MB (1048576 bytes)"},
        {1073741824, "1.00 GB (1073741824 bytes)"},
        {std::int64_t(5) << 40, "5120.00 GB (5497558138880 bytes)"},
        {-1, "-1 bytes"},
        {-2048, "-2.00 KB (2048 bytes)"},
        {std::numeric_limits<std::int64_t>::min(), "-8589934592.00 GB (9223372036854775808 bytes)"},
    };
    // The unit follows the exact byte count, before rounding: 1048575 is one short of a megabyte
    // and reads 1024.00 KB. GB is the largest unit. The lowest 64-bit value has a magnitude of
    // 2^63, which no signed 64-bit number holds, so it must be taken unsigned.
    for (const auto& c : cases)
        EXPECT_EQ(humanizedSize(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(Formatting, TimeIntervalsRoundBeforeSplitting) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0 s"},
        {59.4, "59 s"},
        {59.5, "1 min 0 s"},
        {60, "1 min 0 s"},
        {119.6, "2 min 0 s"},
        {3599.4, "59 min 59 s"},
        {3599.5, "1 hrs 0 min 0 s"},
        {3600, "1 hrs 0 min 0 s"},
        {3725, "1 hrs 2 min 5 s"},
        {-3, "-3 s"},
        {std::nan(""), "0 s"},
        {std::numeric_limits<double>::infinity(), "2147483647 hrs 0 min 0 s"},
    };
    // Rounding first turns 119.6 into 120 and so "2 min 0 s"; splitting first could give "1 min 60
    // s". NaN counts as 0, and infinity stops at the largest 32-bit hour count.
    for (const auto& c : cases)
        EXPECT_EQ(stringForTimeInterval(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(Formatting, NumbersInWordsUpToTen) {
    EXPECT_EQ(stringForNumber(0), QStringLiteral("zero"));
    EXPECT_EQ(stringForNumber(7), QStringLiteral("seven"));
    EXPECT_EQ(stringForNumber(10), QStringLiteral("ten"));
    EXPECT_EQ(stringForNumber(11), QStringLiteral("11"));
    // The highest unsigned 32-bit value, which would come out negative if it passed through a
    // signed int.
    EXPECT_EQ(stringForNumber(4294967295u), QStringLiteral("4294967295"));
}
