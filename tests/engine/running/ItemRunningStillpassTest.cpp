/*
 * Runs small item trees whose nodes carry recorded changes, then reads each store's saved tree
 * back to see what stays recorded. The fixture gives both stores the same records and hangs their
 * top nodes on the top item. Each further item takes its nodes from its parent, so a parent must
 * be added before its children. Every test calls scanDone before the run.
 */
#include "ItemRunningFixture.h"
#include "engine/items/MonitorRootStore.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"

using namespace vorn;
using namespace vorn::engine;

namespace {

// Two roots whose Stillpass data is trusted: each has changes recorded under "f".
class ItemRunningStillpass : public vorn::test::ItemRunningFixture {
protected:
    void SetUp() override {
        ItemRunningFixture::SetUp();
        makeRoots(2);
        for (vorn::test::RootStore* s : {&first, &second}) {
            s->record(3, QStringLiteral("f/changed.txt"));
            s->record(1, QStringLiteral("f/sub/new.txt"));
            s->save();
        }
        top->setMonitorData(0, first.top);
        top->setMonitorData(1, second.top);
        // Only the folder exists on disk here; the two recorded files below it are mere records
        // until a test writes them.
        dir.makeFolder(QStringLiteral("root0/f"));
        dir.makeFolder(QStringLiteral("root1/f"));
    }

    // A parent without a node for a root leaves the new item without one there too.
    Item& stillpassItem(Item& parent, const QString& name, ItemAction action) {
        Item& item = add(parent, name, action, 0);
        item.setUseMonitorData(true);
        item.setTrustMonitorData(true);
        // The scan takes each item's recorded node, where there is one.
        for (int root = 0; root < 2; ++root)
            if (monitor::MonitorDataNode* above = parent.monitorData(root, false))
                item.setMonitorData(root, above->childWithName(name, false));
        return item;
    }

    // The base fixture's dir is constructed before these members, so their paths can be built from
    // it here.
    vorn::test::RootStore first{dir.filePath(QStringLiteral("root0.monitor"))};
    vorn::test::RootStore second{dir.filePath(QStringLiteral("root1.monitor"))};
};

TEST_F(ItemRunningStillpass, AFolderTheUserSetToDoNothingKeepsItsChangesForTheNextRun) {
    Item& folder = stillpassItem(*top, QStringLiteral("f"), ItemAction::Directory);
    ASSERT_TRUE(folder.userSetAction(int32_t(ItemAction::Nothing)).ok());
    folder.setNeedsToRun(true);
    scanDone();

    EXPECT_TRUE(run(*top));

    for (vorn::test::RootStore* s : {&first, &second}) {
        const QMap<QString, int> tree = s->savedTree();
        EXPECT_EQ(tree.value(QStringLiteral("f/changed.txt"), -1), 3);
        EXPECT_EQ(tree.value(QStringLiteral("f/sub/new.txt"), -1), 1);
        // The folder itself must still be listed with 3, though the fixture recorded values only
        // for the two paths below it.
        EXPECT_EQ(tree.value(QStringLiteral("f"), -1), 3);
    }
}

TEST_F(ItemRunningStillpass, AFolderExcludedByTheScanIsInStepAndForgetsWhatWasBelowIt) {
    Item& folder = stillpassItem(*top, QStringLiteral("f"), ItemAction::Excluded);
    folder.setAction(int32_t(ItemAction::Excluded), reason::kExcludedByRule);
    folder.setNeedsToRun(true);
    scanDone();

    EXPECT_TRUE(run(*top));

    const QMap<QString, int> tree = first.savedTree();
    // The default of -1 tells a missing entry from a 0: the folder must still be listed, with
    // nothing recorded.
    EXPECT_EQ(tree.value(QStringLiteral("f"), -1), 0);
    EXPECT_FALSE(tree.contains(QStringLiteral("f/changed.txt")));
}

TEST_F(ItemRunningStillpass, AFileThatChangedSinceTheScanIsMarkedModifiedAndACopiedOneIsInStep) {
    Item& folder = stillpassItem(*top, QStringLiteral("f"), ItemAction::Directory);
    write(0, QStringLiteral("f/changed.txt"), "new");
    write(1, QStringLiteral("f/changed.txt"), "old");
    write(0, QStringLiteral("f/copied.txt"), "copied");
    stillpassItem(folder, QStringLiteral("changed.txt"), ItemAction::Copy);
    stillpassItem(folder, QStringLiteral("copied.txt"), ItemAction::Copy);
    scanDone();
    // Comes after the scan, so the run meets a file other than the one scanned. Its length differs
    // as well, 16 bytes against 3.
    write(1, QStringLiteral("f/changed.txt"), "edited meanwhile");

    EXPECT_TRUE(run(*top));

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("f/changed.txt"))), "edited meanwhile");
    EXPECT_EQ(contents(pathOn(1, QStringLiteral("f/copied.txt"))), "copied");
    for (vorn::test::RootStore* s : {&first, &second}) {
        const QMap<QString, int> tree = s->savedTree();
        EXPECT_EQ(tree.value(QStringLiteral("f/changed.txt"), -1), 3);
        // With 0 as the default, a missing entry and a recorded 0 both pass.
        EXPECT_EQ(tree.value(QStringLiteral("f/copied.txt"), 0), 0);
    }
}

} // namespace
