#include "core/monitor/MonitorEvents.h"
#include "core/util/InternalError.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::monitor;

namespace {
constexpr int kGone = -1;
}

TEST(MonitorEvents, ANewChangeMergesIntoTheRecordedEvent) {
    // Rows: recorded 0..3; columns: new change 1 created, 2 deleted, 3 modified.
    const int table[4][3] = {
        {1, 2, 3},
        {1, kGone, 1}, // created: stays created; deleted again, no trace is left
        {3, 2, 3},     // deleted: created again is a modification
        {3, 2, 3},     // modified: a "created" after it keeps it modified
    };
    for (quint16 recorded = 0; recorded < 4; ++recorded)
        for (quint16 change = 1; change <= 3; ++change) {
            SCOPED_TRACE(testing::Message() << "recorded " << recorded << ", change " << change);
            const std::optional<quint16> merged = mergedEvent(recorded, change);
            EXPECT_EQ(merged ? int(*merged) : kGone, table[recorded][change - 1]);
        }
    EXPECT_THROW(mergedEvent(0, 0), InternalErrorException);
    EXPECT_THROW(mergedEvent(0, 4), InternalErrorException);
}

TEST(MonitorEvents, FoldingAnOlderTreeKeepsEveryDeletionVisible) {
    // Rows: mine (the newer tree) 0..3; columns: theirs (the older tree) 0..3.
    const int table[4][4] = {
        {0, 1, 2, 3},
        {1, 1, 3, 3}, // created after an older deletion or change: the path existed before
        {2, 2, 2, 2},
        {3, 1, 3, 3}, // created, then modified: still new since the older tree began
    };
    for (quint16 mine = 0; mine < 4; ++mine)
        for (quint16 theirs = 0; theirs < 4; ++theirs) {
            SCOPED_TRACE(testing::Message() << "mine " << mine << ", theirs " << theirs);
            EXPECT_EQ(foldedEvent(mine, theirs), table[mine][theirs]);
        }
    EXPECT_EQ(foldedEvent(0, 9), kModified); // a damaged value counts as a change
}
