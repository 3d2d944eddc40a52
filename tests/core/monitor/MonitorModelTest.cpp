/*
 * Checks that a store on the root "/data" starts with a blank monitor tree, and that the index
 * over its children exists in the saved file with its keys in the right order.
 */
#include "MonitorFixture.h"

#include <QProcess>

using namespace vorn;
using namespace vorn::monitor;
using namespace vorn::monitor::test;

namespace {
struct MonitorModelTest : MonitorTest {};
} // namespace

TEST_F(MonitorModelTest, StoresHoldTheClassesAndIndexChildrenByParentAndName) {
    auto c = store.newContext();
    RootInfo* info = store.rootInfoIn(*c);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rootPath(), QStringLiteral("/data"));
    EXPECT_FALSE(info->validData());
    ASSERT_NE(info->monitorData(), nullptr);
    EXPECT_EQ(info->monitorData()->name(), QString());
    EXPECT_EQ(info->monitorData()->parent(), nullptr);

    QProcess sqlite;
    // The sqlite3 shell reads the index from the file itself. Ordering by seqno gives the key
    // order: with parent first, a lookup by parent alone can use the index too.
    sqlite.start(QStringLiteral("sqlite3"),
                 {dir.filePath(QStringLiteral("mine")),
                  QStringLiteral("SELECT name FROM pragma_index_info('FSMonitorData_parent_name') "
                                 "ORDER BY seqno;")});
    ASSERT_TRUE(sqlite.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(),
              QStringLiteral("parent\nname"));
}
