/*
 * Checks what clearing, inserting and choosing a default action leave in the monitor trees of two
 * roots. The fixture fills both stores with the same paths, hangs each store's top node on the top
 * of one item tree, and turns monitor use on for A/B. The tests then work through the items and
 * compare savedTree(), a map from path to event number. Clearing reaches a root once
 * monitorData(root, true) has found the item's node there, so tests that clear do this lookup
 * first.
 */
#include "ItemTestScript.h"
#include "MonitorRootStore.h"

#include "core/codes/Reasons.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/items/ItemChoice.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace vorn;
using namespace vorn::engine;
using monitor::FSMonitorData;
using vorn::test::ItemTestScript;
using vorn::test::RootStore;

namespace {

// Two roots with a store each, and the item A/B of a tree that uses their Stillpass data.
class MonitorUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        tree = std::move(Item::makeTop(script)).value();
        for (int root = 0; root < 2; ++root) {
            RootStore& s = root == 0 ? first : second;
            s.record(3, QStringLiteral("A/B"));
            s.record(1, QStringLiteral("A/B/c"));
            s.record(2, QStringLiteral("A/B/d/e"));
            s.record(3, QStringLiteral("A/x"));
            s.save();
            tree->setMonitorData(root, s.top);
        }
        item = &tree->addChild(QStringLiteral("A")).addChild(QStringLiteral("B"));
        item->setUseMonitorData(true);
    }

    vorn::test::TempDir dir;
    RootStore first{dir.filePath(QStringLiteral("root0.monitor"))};
    RootStore second{dir.filePath(QStringLiteral("root1.monitor"))};
    ItemTestScript script{2};
    // The tree refers to the script and to nodes of the stores, so it is declared after them and
    // destroyed before them.
    std::unique_ptr<Item> tree;
    Item* item = nullptr;
};

TEST_F(MonitorUpkeep, ClearingWithChildrenDropsTheItemsChangeAndEverythingBelowItOnEveryRoot) {
    for (int root = 0; root < 2; ++root)
        ASSERT_NE(item->monitorData(root, true), nullptr);
    clearMonitorData(*item, true);
    // A/B stays with its number cut from 3 to 0, while c, d and d/e are gone from the map. The
    // sibling A/x keeps its 3.
    const QMap<QString, int> expected{{"", 0}, {"A", 0}, {"A/B", 0}, {"A/x", 3}};
    EXPECT_EQ(first.savedTree(), expected);
    EXPECT_EQ(second.savedTree(), expected);
}

TEST_F(MonitorUpkeep, ClearingWithoutChildrenKeepsWhatWasRecordedBelow) {
    ASSERT_NE(item->monitorData(0, true), nullptr);
    clearMonitorData(*item, false);
    const QMap<QString, int> expected{{"", 0},      {"A", 0},       {"A/B", 0}, {"A/B/c", 1},
                                      {"A/B/d", 0}, {"A/B/d/e", 2}, {"A/x", 3}};
    EXPECT_EQ(first.savedTree(), expected);
    // Root 1's node was never looked up for the item: there is nothing to clear there.
    EXPECT_EQ(second.savedTree().value("A/B"), 3);
}

TEST_F(MonitorUpkeep, InsertingMarksTheItemModifiedMakingTheNodesOnTheWay) {
    Item& leaf = item->addChild(QStringLiteral("new")).addChild(QStringLiteral("leaf"));
    leaf.setUseMonitorData(true);
    // No lookup comes first: inserting finds or makes the nodes itself, on both roots. The node
    // for new, made on the way, gets 0, the leaf gets 3, and A/B keeps the 3 it had.
    insertIntoMonitorData(leaf);
    for (RootStore* s : {&first, &second}) {
        const QMap<QString, int> tree = s->savedTree();
        EXPECT_EQ(tree.value("A/B/new/leaf", -1), 3);
        EXPECT_EQ(tree.value("A/B/new", -1), 0);
        EXPECT_EQ(tree.value("A/B", -1), 3);
    }
}

TEST_F(MonitorUpkeep, AnItemThatDoesntUseStillpassDataChangesNothing) {
    const QMap<QString, int> before = first.savedTree();
    item->setUseMonitorData(false);
    // With the node found, the switched-off flag is what stops the clearing.
    ASSERT_NE(item->monitorData(0, true), nullptr);
    clearMonitorData(*item, true);
    insertIntoMonitorData(item->addChild(QStringLiteral("other")));
    EXPECT_EQ(first.savedTree(), before);
}

TEST_F(MonitorUpkeep, AnItemThatVanishedFromEveryRootIsInStepForStillpass) {
    for (int root = 0; root < 2; ++root)
        ASSERT_NE(item->monitorData(root, true), nullptr);
    chooseDefaultAction(*item, std::vector<CopyFacts>(2), ChoiceContext());
    EXPECT_EQ(item->reasonCode(), reason::kVanished);
    // The default of -1 tells a node that is gone from one kept with 0.
    EXPECT_EQ(first.savedTree().value("A/B", -1), 0);
    EXPECT_FALSE(first.savedTree().contains("A/B/c"));
    EXPECT_FALSE(second.savedTree().contains("A/B/d"));
}

} // namespace
