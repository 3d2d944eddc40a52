#include "ScheduleTestSupport.h"

#include "core/util/Paths.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/SchedulerTableModel.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A script whose roots are two folders on one external volume, a plain folder, a list of
// folders on a second volume and a mounted image's folder inside it, and an archive on a third.
class RunOnMountTable : public ScheduleFixture {
protected:
    void SetUp() override {
        ScheduleFixture::SetUp();
        script = addRunScript(QStringLiteral("Photos"));
        backupA = addVolumeRoot(*script, mount("Backup"));
        backupB = addVolumeRoot(*script, mount("Backup"));
        store::ManagedObject* plain = context().insert(QStringLiteral("PathRoot"));
        plain->setValue(u"path", QStringLiteral("/home/user/Pictures"));
        plain->setValue(u"order", 2);
        script->addToMany(u"roots", plain);
        store::ManagedObject* list = context().insert(QStringLiteral("ItemizedRoot"));
        list->setValue(u"order", 3);
        script->addToMany(u"roots", list);
        listed = addVolumeRoot(*script, mount("Travel"), list);
        auto* archive = context().insertAs<model::VolumeRoot>(QStringLiteral("VolumeRoot"));
        archive->setValue(u"volumeUUID", QStringLiteral("5C1D0E8A-7B2F-4C3D-9E4F-A0B1C2D3E4F5"));
        archive->setValue(u"lastSeenFSPath", mount("Archive"));
        script->setToOne(u"archive", archive);
        archived = archive;
        table.setModel(&controller);
        controller.setScript(script);
    }
    void TearDown() override {
        table.setModel(nullptr);
        ScheduleFixture::TearDown();
    }
    static QString mount(const char* name) {
        return paths::volumeMountFolder() + QLatin1Char('/') + QString::fromUtf8(name);
    }
    // A press of the space bar on the row's tick, as a user toggles it.
    void toggleWithSpace(int row, int column = editor::RunOnMountController::kTickColumn) {
        table.show();
        table.setFocus();
        table.setCurrentIndex(controller.index(row, column));
        QTest::keyClick(&table, Qt::Key_Space);
    }

    model::RunScript* script = nullptr;
    model::VolumeRoot* backupA = nullptr;
    model::VolumeRoot* backupB = nullptr;
    model::VolumeRoot* listed = nullptr;
    model::VolumeRoot* archived = nullptr;
    editor::RunOnMountController controller;
    QTableView table;
};

} // namespace

TEST_F(RunOnMountTable, ListsEachVolumeOnceWithTheListsMembersAndTheArchiveLast) {
    EXPECT_EQ(controller.distinctMountPoints(),
              QStringList({mount("Backup"), mount("Travel"), mount("Archive")}));
    EXPECT_EQ(controller.rowCount(), 3);
    EXPECT_EQ(controller.index(0, 1).data().toString(), QStringLiteral("Backup"));
    EXPECT_EQ(controller.index(2, 1).data().toString(), QStringLiteral("Archive"));
    // A volume root without its UUID is no volume the daemon can wait for.
    listed->setValue(u"volumeUUID", QVariant());
    controller.reload();
    EXPECT_EQ(controller.distinctMountPoints(), QStringList({mount("Backup"), mount("Archive")}));

    // A batch script, and no script, have no rows.
    controller.setScript(addBatchScript(QStringLiteral("Nightly"), {script}));
    EXPECT_EQ(controller.rowCount(), 0);
    controller.setScript(nullptr);
    EXPECT_EQ(controller.rowCount(), 0);
}

TEST_F(RunOnMountTable, TheTickIsSharedByEveryRootAtTheMountPointAndSetFromTheEditedValue) {
    QSignalSpy changed(&controller, &editor::RunOnMountController::autorunChanged);
    toggleWithSpace(0);
    EXPECT_TRUE(backupA->autorunOnMount());
    EXPECT_TRUE(backupB->autorunOnMount());
    EXPECT_FALSE(listed->autorunOnMount());
    EXPECT_EQ(controller.index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(changed.count(), 1);

    // Setting it again leaves it set: the tick is the value given, not the old one turned over.
    EXPECT_TRUE(controller.setData(controller.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(backupA->autorunOnMount());
    EXPECT_TRUE(backupB->autorunOnMount());

    // The name column takes no edit and changes nothing.
    EXPECT_FALSE(controller.setData(controller.index(0, 1), QStringLiteral("x"), Qt::EditRole));
    EXPECT_FALSE(controller.setData(controller.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    toggleWithSpace(0, editor::RunOnMountController::kNameColumn);
    EXPECT_TRUE(backupA->autorunOnMount());
    // A row out of range neither.
    EXPECT_FALSE(controller.setData(controller.index(7, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(controller.autorunSet(7));

    toggleWithSpace(0);
    EXPECT_FALSE(backupA->autorunOnMount());
    EXPECT_FALSE(backupB->autorunOnMount());
}

TEST_F(RunOnMountTable, TheScheduleTableNamesOnlyTheVolumesThatRunTheScriptEachOnce) {
    editor::SchedulerTableModel model([](const auto&, const auto&) { return std::nullopt; });
    model.setRows({{script, nullptr}});
    const QModelIndex volumes = model.index(0, editor::SchedulerTableModel::kVolumesColumn);
    EXPECT_EQ(volumes.data().toString(), QString());
    controller.setAutorun(0, true);
    controller.setAutorun(2, true);
    EXPECT_EQ(volumes.data().toString(), QStringLiteral("Backup, Archive"));
    EXPECT_EQ(editor::runOnMountVolumesText(*script), QStringLiteral("Backup, Archive"));
}

// The rows read which roots sit at their mount point once; a root that moves away since must
// no longer speak for its old row.
TEST_F(RunOnMountTable, ARootThatMovesAwayNoLongerSetsItsOldRowsTick) {
    backupB->setValue(u"autorunOnMount", true);
    const QModelIndex tick = controller.index(0, editor::RunOnMountController::kTickColumn);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

    backupA->setValue(u"lastSeenFSPath", mount("Elsewhere"));
    context().processPendingChanges();
    EXPECT_EQ(tick.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    controller.setAutorun(0, false);
    EXPECT_FALSE(backupB->autorunOnMount());
}
