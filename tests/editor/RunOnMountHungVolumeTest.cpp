#include "ScheduleTestSupport.h"

#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/RunOnMountVolumeLooks.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorn;

namespace {
using RunOnMountHungVolume = test::ScheduleFixture;
} // namespace

// A script that runs when a volume mounts, that volume a FUSE mount whose server is stopped:
// every look at it hangs while the schedule table and the run-on-mount sheet are drawn.
TEST_F(RunOnMountHungVolume, TheTablesNameAVolumeThatStoppedAnsweringWithoutWaitingForIt) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString mountPoint = dir.filePath("mount");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("source/Documents")) && QDir().mkpath(mountPoint));
    test::MountPointGuard unmount(mountPoint);
    if (const std::optional<QString> why = test::mountFuseView(dir.filePath("source"), mountPoint))
        GTEST_SKIP() << why->toStdString();
    test::ContinueOnExit server{test::fuseServerOf(mountPoint)};
    ASSERT_GT(server.pid, 0);

    // Stopped first: the window's own schedule table may look at the root as soon as it is added.
    ASSERT_TRUE(test::stopFuseServer(server.pid)); // every look at the mount now hangs
    model::RunScript* script = addRunScript(QStringLiteral("Photos"));
    model::VolumeRoot* root = addVolumeRoot(*script, mountPoint);
    root->setValue(u"volumeName", QStringLiteral("Kept Name"));
    root->setValue(u"autorunOnMount", true);
    QSignalSpy seen(&editor::RunOnMountVolumeLooks::shared(),
                    &editor::RunOnMountVolumeLooks::volumesSeen);
    editor::SchedulerTableModel schedule([](const auto&, const auto&) { return std::nullopt; });
    schedule.setRows({{script, nullptr}});
    editor::RunOnMountController sheet;
    sheet.setScript(script);
    QTableView scheduleView, sheetView;
    scheduleView.setModel(&schedule);
    sheetView.setModel(&sheet);
    const QModelIndex volumes = schedule.index(0, editor::SchedulerTableModel::kVolumesColumn);
    const QModelIndex name = sheet.index(0, editor::RunOnMountController::kNameColumn);

    int shown = 0;
    QEventLoop loop;
    test::EventLoopGaps gaps([&] {
        scheduleView.viewport()->grab();
        sheetView.viewport()->grab();
        if (++shown == 300) loop.quit();
    });
    loop.exec();
    gaps.stop();
    // A look made on the window's thread would hold a firing until the mount answers.
    EXPECT_LT(gaps.longestMs(), 500);
    EXPECT_EQ(seen.count(), 0);
    // Meanwhile the volume is named as the root last knew it.
    EXPECT_EQ(volumes.data().toString(), QStringLiteral("Kept Name"));
    EXPECT_EQ(name.data().toString(), QStringLiteral("Kept Name"));

    // Once the mount answers, both tables are told and name the volume as the system does.
    QSignalSpy scheduleChanged(&schedule, &QAbstractItemModel::dataChanged);
    QSignalSpy sheetChanged(&sheet, &QAbstractItemModel::dataChanged);
    test::signalProcess(server.pid, SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count() >= 2; }, 60000));
    const editor::RunOnMountVolume looked =
        editor::lookAtRunOnMountVolume(root->completePath(), mountPoint);
    EXPECT_EQ(volumes.data().toString(), looked.name);
    EXPECT_EQ(name.data().toString(),
              editor::lookAtRunOnMountVolume({}, mountPoint).name);
    EXPECT_FALSE(scheduleChanged.isEmpty());
    EXPECT_FALSE(sheetChanged.isEmpty());
}
