/*
 * Records events by full path and reads the tree back as a map from the path below the root to the
 * number kept there.
 */
#include "MonitorFixture.h"

#include "core/monitor/MonitorEvents.h"

using namespace vorn;
using namespace vorn::monitor;
using namespace vorn::monitor::test;

using Tree = QMap<QString, int>;

namespace {
struct RootInfoTest : MonitorTest {};
} // namespace

TEST_F(RootInfoTest, RecordsPathsInsideTheRootAndIgnoresOthers) {
    // "/data/" has nothing below the root, so its event lands on the top node "". The node "a" is
    // made only on the way to "a/b" and keeps 0.
    RootInfo* info = store.rootInfo; // root "/data"
    EXPECT_TRUE(info->recordEvent(kModified, u"/data/a/b"));
    EXPECT_TRUE(info->recordEvent(kCreated, u"/data/"));
    EXPECT_FALSE(info->recordEvent(kCreated, u"/database/x"));
    EXPECT_FALSE(info->recordEvent(kCreated, u"/elsewhere/x"));
    EXPECT_EQ(treeOf(info->monitorData()), Tree({{"", 1}, {"a", 0}, {"a/b", 3}}));

    MonitorStore whole(dir.filePath(QStringLiteral("whole")), QStringLiteral("/"));
    EXPECT_TRUE(whole.rootInfo->recordEvent(kDeleted, u"/etc/x"));
    EXPECT_EQ(treeOf(whole.top()), Tree({{"", 0}, {"etc", 0}, {"etc/x", 2}}));
}

TEST_F(RootInfoTest, AStoreWithoutATreeRecordsNothing) {
    // The deletion is not saved, yet monitorData() already answers null.
    store.context->deleteObject(store.top());
    EXPECT_EQ(store.rootInfo->monitorData(), nullptr);
    EXPECT_FALSE(store.rootInfo->recordEvent(kModified, u"/data/a"));
}
