/*
 * Tests a single Item and the tree it forms: names and subpaths, limits on roots and actions, run
 * flags, statistics, monitor and catalog nodes, views and child lists. A test makes an
 * ItemTestScript, builds the top from it and adds children; the script must outlive the tree,
 * which refers back to it. Many tests change an item low down and read its ancestors, because run
 * flags and statistics are passed upwards as an item changes. Where figures have to be worked out,
 * the script's calculate function supplies them and the item carries the difference to its
 * parents.
 */
#include "ItemTestScript.h"
#include "MonitorRootStore.h"

#include "core/monitor/MonitorDataNode.h"
#include "core/util/NameBytes.h"
#include "engine/items/ViewItem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::ItemTestScript;
using vorn::test::PresentItem;
using vorn::test::RootStore;

namespace {

// Takes the value without checking it, so it suits scripts within the limits; the tests of refused
// scripts call makeTop themselves. The script is kept by reference and has to outlive the result.
std::unique_ptr<Item> topOf(ItemTestScript& script) {
    return std::move(Item::makeTop(script)).value();
}

} // namespace

TEST(ItemNames, TopAnswersDotAndEmptySubpathAndKeepsScriptNameForDisplay) {
    ItemTestScript script(2, QStringLiteral("Photos"));
    auto top = topOf(script);
    EXPECT_EQ(top->name(), ".");
    // The empty subpath keeps the "." out of the paths below: a child A of the top is "A", not
    // "./A".
    EXPECT_EQ(top->subpath(), "");
    EXPECT_EQ(top->displayName(), "Photos");
    EXPECT_EQ(top->parent(), nullptr);
}

TEST(ItemNames, SubpathsJoinNamesBelowTheTop) {
    ItemTestScript script(2);
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& b = a.addChild(QStringLiteral("B"));
    Item& accented = b.addChild(QStringLiteral("Résumé.txt"));
    EXPECT_EQ(a.subpath(), "A");
    EXPECT_EQ(b.subpath(), "A/B");
    EXPECT_EQ(b.name(), "B");
    EXPECT_EQ(accented.subpath(), QStringLiteral("A/B/Résumé.txt"));
    EXPECT_EQ(&b.script(), &script);
    EXPECT_EQ(b.numRoots(), 2);
}

TEST(ItemNames, NonUtf8NamesKeepTheirBytes) {
    ItemTestScript script(1);
    auto top = topOf(script);
    // The length is given because the bytes are taken as they are: 0xE9 on its own is not valid
    // UTF-8.
    Item& odd = top->addChild(std::string_view("caf\xe9", 4));
    EXPECT_EQ(odd.nativeName(), std::string_view("caf\xe9", 4));
    Item& inside = odd.addChild(QStringLiteral("x"));
    EXPECT_EQ(inside.nativeSubpath(), QByteArray("caf\xe9/x", 6));
    // As text (for the run log and the application) the stray byte is a character of its own
    // that turns back into the same byte, never a replacement character.
    EXPECT_EQ(odd.name(), QStringLiteral("caf") + QChar(0xF7E9));
    EXPECT_FALSE(inside.subpath().contains(QChar::ReplacementCharacter));
    // The whole path makes the round trip: the six bytes of caf, 0xE9, the slash and x come back
    // from the text unchanged.
    EXPECT_EQ(textToNameBytes(inside.subpath()), inside.nativeSubpath());
    // A name that went out as text can be used to make an item again, with the same four bytes.
    EXPECT_EQ(top->addChild(odd.name()).nativeName(), odd.nativeName());
}

// The two scripts sit on either side of the limit. The refusal comes back as an error value, not
// as an exception.
TEST(ItemRoots, ScriptWithMoreThan255RootsIsRefused) {
    ItemTestScript most(255), tooMany(256);
    EXPECT_TRUE(Item::makeTop(most).ok());
    auto refused = Item::makeTop(tooMany);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kItemTooManyRoots);
}

TEST(ItemNames, ScriptNameLongerThanAnItemKeepsIsRefused) {
    // The limit counts bytes. The letter n takes one byte in UTF-8, so here the number of
    // characters is also the number of bytes.
    ItemTestScript longest(1, QString(int(Item::kMaxNameBytes), u'n'));
    ItemTestScript tooLong(1, QString(int(Item::kMaxNameBytes) + 1, u'n'));
    auto top = Item::makeTop(longest);
    ASSERT_TRUE(top.ok());
    EXPECT_EQ((*top)->displayName(), longest.name());
    auto refused = Item::makeTop(tooLong);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kItemNameTooLong);
}

TEST(ItemRoots, ExistenceArrayFollowsTheRootsHoldingTheItem) {
    ItemTestScript script(3);
    auto top = topOf(script);
    Item& item = top->addChild(QStringLiteral("f"));
    item.setConcreteItem(0, std::make_unique<PresentItem>());
    item.setConcreteItem(2, std::make_unique<PresentItem>());
    EXPECT_EQ(item.cItemExistenceArray(), (QList<bool>{true, false, true}));
    // A root without a copy answers null, so callers have to test the pointer before they read
    // attributes.
    EXPECT_EQ(item.attrsOfConcreteItem(1), nullptr);
    EXPECT_NE(item.attrsOfConcreteItem(2), nullptr);
}

TEST(ItemActions, UserChoicesOutOfRangeAreRefusedAndChangeNothing) {
    ItemTestScript script(3);
    auto top = topOf(script);
    Item& item = top->addChild(QStringLiteral("f"));
    item.setConcreteItem(0, std::make_unique<PresentItem>());
    item.setConcreteItem(2, std::make_unique<PresentItem>());
    // Gives the action, reason and winning copy values other than their defaults, so that a
    // refused call which had already written something would show in the checks after the loops.
    item.setAction(3, 40);
    item.setMasterCopyIdx(2);

    // Valid actions run from 0 to 6, so 7 is the first one past the end.
    for (int32_t bad : {-1, 7, 255}) {
        const Status s = item.userSetAction(bad);
        ASSERT_FALSE(s.ok()) << bad;
        EXPECT_EQ(s.error().code(), kItemInvalidAction);
    }
    // Past the roots, and a root that holds no copy.
    for (int bad : {-1, 3, 255, 1}) {
        const Status s = item.userSetMasterCopyIdx(bad);
        ASSERT_FALSE(s.ok()) << bad;
        EXPECT_EQ(s.error().code(), kItemInvalidRootIndex);
    }
    EXPECT_EQ(item.action(), 3);
    EXPECT_EQ(item.reasonCode(), 40);
    EXPECT_EQ(item.masterCopyIdx(), 2);
    // Neither setAction nor a refused choice marks the action as the user's; the accepted
    // userSetAction below does.
    EXPECT_FALSE(item.userDidSetAction());

    // Root 0 holds a copy, so it may win. An accepted choice replaces the 2 set above.
    EXPECT_TRUE(item.userSetMasterCopyIdx(0).ok());
    EXPECT_EQ(item.masterCopyIdx(), 0);
    EXPECT_TRUE(item.userSetAction(1).ok());
    int32_t action = -1;
    bool byUser = false;
    item.getAction(&action, &byUser);
    EXPECT_EQ(action, 1);
    EXPECT_TRUE(byUser);
    // Either result may be left out by passing null.
    item.getAction(nullptr, nullptr);
}

TEST(ItemActions, IndexAccessorsRefuseOutOfRangeValues) {
    ItemTestScript script(3);
    auto top = topOf(script);
    // A bad index in these accessors throws, whereas the user's setters return an error status.
    // The valid indexes are 0 to 6 for actions and 0 to 2 for the three roots.
    EXPECT_THROW(top->countForAction(-1), InternalErrorException);
    EXPECT_THROW(top->countForAction(7), InternalErrorException);
    EXPECT_THROW(top->rootSizeDeltaForIndex(3), InternalErrorException);
    EXPECT_THROW(top->rootSizeDeltaForIndex(-1), InternalErrorException);
    EXPECT_THROW(top->concreteItem(3), InternalErrorException);
}

TEST(ItemActions, ReasonDetailsAlwaysCarryTheReason) {
    ItemTestScript script(2);
    auto top = topOf(script);
    Item& item = top->addChild(QStringLiteral("f"));
    item.setAction(2, 9);
    // Without details of its own, the item still answers a map with one entry, the reason as a
    // qint16.
    EXPECT_EQ(item.reasonDetails(),
              (QVariantMap{{"DetailsReason", QVariant::fromValue(qint16(9))}}));
    item.setAction(4, 12, {{"Key", 5}});
    EXPECT_EQ(item.reasonDetails().value("Key").toInt(), 5);
    EXPECT_EQ(item.reasonDetails().value("DetailsReason").toInt(), 12);
    // Setting an action without details drops those of the action before: Key is gone and the
    // reason alone is left.
    item.setAction(0, 127);
    EXPECT_EQ(item.reasonDetails().size(), 1);
}

TEST(ItemRunFlag, FoldersFollowTheirChildren) {
    ItemTestScript script(2);
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& f = a.addChild(QStringLiteral("f"));
    Item& g = a.addChild(QStringLiteral("g"));
    f.setAction(0, 127);
    g.setAction(0, 127);
    // Action 6 asks for no run by itself; such a folder answers for what lies below it. Actions 0
    // and 1 need no run, 2 and 3 do.
    a.setAction(6, 13);
    top->setAction(6, 13);
    EXPECT_FALSE(top->needsToRun());

    f.setAction(3, 40);
    EXPECT_TRUE(a.needsToRun());
    EXPECT_TRUE(top->needsToRun());
    g.setAction(2, 41);
    // One child falling back to 0 must not clear the folder's flag while a sibling still has work.
    f.setAction(0, 127);
    EXPECT_TRUE(top->needsToRun()) << "g still needs to run";
    // The last child that needed a run no longer does, and the change passes through A up to the
    // top without a separate update call.
    g.setAction(1, 1);
    EXPECT_FALSE(a.needsToRun());
    EXPECT_FALSE(top->needsToRun());
}

TEST(ItemRunFlag, MonitorDataInUseMakesEveryItemRun) {
    ItemTestScript script(2);
    auto top = topOf(script);
    Item& f = top->addChild(QStringLiteral("f"));
    f.setUseMonitorData(true);
    // Includes actions 0 and 1, which on their own would need no run.
    for (int action = 0; action < kItemActionCount; ++action) {
        f.setAction(action, 0);
        EXPECT_TRUE(f.needsToRun()) << action;
    }
}

TEST(ItemStatistics, AppliedDifferencesReachTheTop) {
    ItemTestScript script(3);
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& b = a.addChild(QStringLiteral("B"));
    const std::array<int64_t, 3> sizes{100, -50, 0};
    b.applyRootSizeDeltasDeltas(sizes);
    b.applyArchiveSizeDeltaDelta(7);
    // Larger than 32 bits can hold, so a narrower sum at any of the three levels would show.
    b.applyBytesToBeMovedDelta(5'000'000'000);
    b.applyActionCountsDeltas({0, 0, 1, 2, 0, 0, 0});
    // Applied to A, so it reaches A and the top but not B. For action 3, B keeps 2 while the top
    // reads 2 - 1 = 1.
    a.applyActionCountsDeltas({0, 0, 0, -1, 0, 0, 1});
    for (const Item* item : {&b, &a, top.get()}) {
        EXPECT_EQ(item->rootSizeDeltaForIndex(0), 100);
        EXPECT_EQ(item->rootSizeDeltaForIndex(1), -50);
        EXPECT_EQ(item->archSizeDelta(), 7);
        EXPECT_EQ(item->bytesToBeMoved(), 5'000'000'000u);
        EXPECT_EQ(item->countForAction(2), 1u);
    }
    EXPECT_EQ(b.countForAction(3), 2u);
    EXPECT_EQ(top->countForAction(3), 1u);
    EXPECT_EQ(top->countForAction(6), 1u);
}

TEST(ItemStatistics, ATreeWithoutSizesReadsZeroAndKeepsEverythingElse) {
    ItemTestScript script(3);
    // Set before the top is made, so that all the items below, the detached one included, are made
    // without sizes.
    script.sizes = false;
    // Writes sizes as well as a count, to show that the size setters may be called on such items
    // and have no effect.
    script.calculate = [](Item& item) {
        item.setRootSizeDelta(1, 10);
        item.setArchSizeDelta(4);
        item.setBytesToBeMoved(10);
        item.setCountForAction(item.action(), 1);
    };
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& f = a.addChild(QStringLiteral("Résumé.txt"));
    // Has a parent to take its settings from but isn't among that parent's children; the caller
    // owns it.
    std::unique_ptr<Item> detached = a.makeDetachedChild("g");
    for (const Item* item : {top.get(), &a, &f, detached.get()})
        EXPECT_FALSE(item->keepsSizes());
    f.setConcreteItem(2, std::make_unique<PresentItem>());
    const std::array<int64_t, 3> sizes{100, -50, 7};
    f.applyRootSizeDeltasDeltas(sizes);
    f.applyArchiveSizeDeltaDelta(7);
    f.applyBytesToBeMovedDelta(5);
    // Runs calculate, which gives f a count of 1 under action 3. The difference of +1 then goes up
    // to A and the top, while the sizes it sets are dropped.
    ASSERT_TRUE(f.userSetAction(3).ok());
    for (const Item* item : {&f, &a, top.get()}) {
        // The list still has one entry per root, each zero, so code that walks it by root index
        // works for both kinds of tree.
        EXPECT_EQ(item->rootSizeDeltas().size(), 3u);
        for (int root = 0; root < 3; ++root) {
            EXPECT_EQ(item->rootSizeDeltaForIndex(root), 0);
            EXPECT_EQ(item->rootSizeDeltas()[std::size_t(root)], 0);
        }
        EXPECT_EQ(item->archSizeDelta(), 0);
        EXPECT_EQ(item->bytesToBeMoved(), 0u);
        // Counts are kept whatever the sizes.
        EXPECT_EQ(item->countForAction(3), 1u);
    }
    // What follows the fields where the sizes would be is where it was put.
    EXPECT_EQ(f.subpath(), QStringLiteral("A/Résumé.txt"));
    EXPECT_EQ(detached->nativeName(), "g");
    EXPECT_EQ(top->displayName(), "Script");
    EXPECT_EQ(f.cItemExistenceArray(), (QList<bool>{false, false, true}));
    EXPECT_EQ(f.action(), 3);
}

TEST(ItemStatistics, UserActionUpdatesItemAndAncestorsButWinningCopyDoesNot) {
    ItemTestScript script(2);
    // A copy from root 0 adds 10 bytes to root 1; anything else plans nothing.
    script.calculate = [](Item& item) {
        // Returning early leaves the item's figures at zero, since they are cleared before each
        // calculation. The last checks of this test rely on that.
        if (item.action() != 3) return;
        item.setRootSizeDelta(1, 10);
        item.setBytesToBeMoved(10);
    };
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& f = a.addChild(QStringLiteral("f"));
    f.setConcreteItem(0, std::make_unique<PresentItem>());
    f.setConcreteItem(1, std::make_unique<PresentItem>());

    ASSERT_TRUE(f.userSetAction(3).ok());
    EXPECT_EQ(top->rootSizeDeltaForIndex(1), 10);
    EXPECT_EQ(a.bytesToBeMoved(), 10u);
    ASSERT_TRUE(f.userSetMasterCopyIdx(1).ok());
    // The plan of 10 bytes stands after another copy is made the winner.
    EXPECT_EQ(top->bytesToBeMoved(), 10u);
    ASSERT_TRUE(f.userSetAction(1).ok());
    // The item's own figures went from 10 to 0, so -10 was passed on to A and the top.
    EXPECT_EQ(top->rootSizeDeltaForIndex(1), 0);
    EXPECT_EQ(top->bytesToBeMoved(), 0u);
}

namespace {

// Counts as the scan makes them: each item below the top under its own action, a folder also
// everything below it.
void countAsTheScanDoes(Item& item) {
    // Adds to the count rather than setting it, which is right only because the counts start at
    // zero in each calculation. The top has no parent and isn't counted itself.
    if (item.parent())
        item.setCountForAction(item.action(), item.countForAction(item.action()) + 1);
    // Only a folder takes in the counts of its children, and each child's counts already hold all
    // that lies below it, so one level is enough.
    if (item.action() != int32_t(ItemAction::Directory)) return;
    for (const auto& child : item.children())
        for (int32_t code = 0; code < kItemActionCount; ++code)
            item.setCountForAction(code, item.countForAction(code) + child->countForAction(code));
}

using Counts = std::array<uint32_t, kItemActionCount>;

} // namespace

TEST(ItemStatistics, CountsFollowAUserChangedActionUpToTheTop) {
    ItemTestScript script(2);
    script.calculate = countAsTheScanDoes;
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& f = a.addChild(QStringLiteral("f"));
    Item& g = a.addChild(QStringLiteral("g"));
    f.setAction(3, 0);
    a.setAction(6, 0);
    // The top isn't in this list: it gets its counts from the differences the other three pass up.
    // f adds 1 under action 3, g adds 1 under 0, its default, and A adds 1 for itself under 6.
    for (Item* item : {&f, &g, &a})
        item->updateStatistics();
    EXPECT_EQ(f.actionCounts(), (Counts{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(a.actionCounts(), (Counts{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(top->actionCounts(), (Counts{1, 0, 0, 1, 0, 0, 1}));

    // f's own counts change by +1 under action 2 and -1 under 3. That difference is added to A and
    // the top, so g's 1 under action 0 is left alone.
    ASSERT_TRUE(f.userSetAction(2).ok());
    EXPECT_EQ(f.actionCounts(), (Counts{0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(a.actionCounts(), (Counts{1, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(top->actionCounts(), (Counts{1, 0, 1, 0, 0, 0, 1}));
    ASSERT_TRUE(g.userSetAction(2).ok());
    // g moves from action 0 to 2, which takes the counts from 1 and 1 to 0 and 2.
    EXPECT_EQ(top->actionCounts(), (Counts{0, 0, 2, 0, 0, 0, 1}));
    EXPECT_EQ(g.countForAction(0), 0u);

    // A run lets go of the children; the folder still tells what was below.
    a.releaseChildren();
    // The counts A held are kept as they were, not worked out again from a child list that is now
    // empty.
    EXPECT_TRUE(a.children().empty());
    EXPECT_EQ(a.actionCounts(), (Counts{0, 0, 2, 0, 0, 0, 1}));
}

TEST(ItemStatistics, AnItemWithoutChildrenKeepsWhateverCountsItIsGiven) {
    // Differences applied one after another to a leaf below a folder; each row's counts are what
    // the leaf then reads (sums wrap as unsigned 32-bit counts do).
    const struct {
        // Signed, because a change of action takes one from a count as often as it adds one to
        // another.
        std::array<int32_t, kItemActionCount> deltas;
        Counts leaf;
    } steps[] = {
        {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}},
        {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 2, 0, 0, 0}},
        {{0, 0, 1, -1, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0}},
        {{0, 0, -1, -1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}},
        {{-1, 0, 0, 0, 0, 0, -1}, {0xFFFFFFFFu, 0, 0, 0, 0, 0, 0}},
    };
    ItemTestScript script(1);
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& leaf = a.addChild(QStringLiteral("leaf"));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // The rows build on each other. Action 3 goes 1, 2, then 1 as action 2 gains one, then 0;
        // the last row takes 1 from a zero count, which wraps to 0xFFFFFFFF.
        leaf.applyActionCountsDeltas(steps[i].deltas);
        EXPECT_EQ(leaf.actionCounts(), steps[i].leaf) << "step " << i;
        // The folder starts from zero and has this one child, so it reads the same sums, the
        // wrapped one too.
        EXPECT_EQ(a.actionCounts(), steps[i].leaf) << "step " << i;
        for (int32_t code = 0; code < kItemActionCount; ++code)
            EXPECT_EQ(leaf.countForAction(code), steps[i].leaf[std::size_t(code)]) << "step " << i;
    }
    EXPECT_TRUE(leaf.children().empty());
}

TEST(ItemMonitorData, EachRootKeepsItsOwnNodeAndNoneClearsIt) {
    vorn::test::TempDir dir;
    // Declared before the tree, which holds plain pointers to the store's nodes, so it outlives
    // them.
    RootStore store(dir.filePath(QStringLiteral("root0.monitor")));
    store.record(3, QStringLiteral("A/b"));
    ItemTestScript script(3);
    auto top = topOf(script);
    top->setMonitorData(0, store.top);
    Item& a = top->addChild(QStringLiteral("A"));
    Item& b = a.addChild(QStringLiteral("b"));

    // With false, an item answers just what it already holds. Root 0's store does know A/b, but
    // nobody has looked it up yet.
    for (int root = 0; root < 3; ++root)
        EXPECT_EQ(b.monitorData(root, false), nullptr) << root;
    monitor::MonitorDataNode* node = b.monitorData(0, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->event(), 3);
    EXPECT_EQ(b.monitorData(0, false), node);
    // The lookup for b went through A and left A its own node on the way.
    EXPECT_NE(a.monitorData(0, false), nullptr);
    // Roots 1 and 2 have no store: nothing is made for them.
    EXPECT_EQ(b.monitorData(1, true), nullptr);
    EXPECT_EQ(b.monitorData(2, false), nullptr);

    // The same node now sits in two of b's places, and clearing the one for root 0 must leave the
    // one for root 2 alone.
    b.setMonitorData(2, node);
    EXPECT_EQ(b.monitorData(2, false), node);
    b.setMonitorData(0, nullptr);
    EXPECT_EQ(b.monitorData(0, false), nullptr);
    EXPECT_EQ(b.monitorData(2, false), node);
}

TEST(ItemCatalog, NodesFollowTheTreeAndTheTopIsTheScripts) {
    ItemTestScript script(2);
    auto top = topOf(script);
    Item& b = top->addChild(QStringLiteral("A")).addChild(QStringLiteral("B"));
    // Compares addresses: the top has to use the script's own node, not an equal copy of it.
    EXPECT_EQ(&top->catalogNode(), &script.rootCatalogNode());
    CatalogNode& node = b.catalogNode();
    EXPECT_EQ(&node, &script.rootCatalogNode().childWithName("A").childWithName("B"));
    // Asking again gives the same node, so a reference taken earlier still names it.
    EXPECT_EQ(&b.catalogNode(), &node);
}

TEST(ItemViews, ViewItemIsKeptAliveUntilReplaced) {
    ItemTestScript script(1);
    auto top = topOf(script);
    auto view = std::make_shared<ViewItem>();
    // A weak pointer can watch the view without keeping it alive. As the shared one is moved into
    // the item, the item becomes the only holder.
    std::weak_ptr<ViewItem> watch = view;
    top->setViewItem(std::move(view));
    EXPECT_FALSE(watch.expired());
    top->setViewItem(nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(ItemChildren, FilteredChildrenAreAllChildrenWithoutFilter) {
    ItemTestScript script(1);
    auto top = topOf(script);
    Item& a = top->addChild(QStringLiteral("a"));
    Item& b = top->addChild(QStringLiteral("b"));
    EXPECT_EQ(top->filteredChildren(), (std::vector<Item*>{&a, &b}));
    // The item owns the list, but the pointers in it are plain ones to children it already has.
    // Leaving a out of the list doesn't remove it from the tree.
    top->setFilteredChildren(std::make_unique<std::vector<Item*>>(std::vector<Item*>{&b}));
    EXPECT_EQ(top->filteredChildren(), (std::vector<Item*>{&b}));
    // Null takes the filter away; an empty list would instead show no children.
    top->setFilteredChildren(nullptr);
    EXPECT_EQ(top->filteredChildren().size(), 2u);
}

TEST(Item, ACopyLetGoOfStillShowsButTheUsersChangesAreRefused) {
    ItemTestScript script(2);
    auto top = std::move(Item::makeTop(script)).value();
    Item& f = top->addChild(QStringLiteral("f"));
    f.setConcreteItem(0, std::make_unique<PresentItem>());
    f.letGoOfConcreteItems();
    EXPECT_EQ(f.concreteItem(0), nullptr);
    // Tells a copy that was let go of from one that never existed: both have a null object, but
    // root 1 answers false.
    EXPECT_TRUE(f.letGoOf(0));
    EXPECT_FALSE(f.letGoOf(1));
    // Existence still counts the copy let go of, so a view goes on showing it under root 0.
    EXPECT_EQ(f.cItemExistenceArray(), (QList<bool>{true, false}));

    // The run would have no object to act on.
    const Status copy = f.userSetAction(int32_t(ItemAction::Copy));
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().code(), kItemCopiesLetGo);
    // Root 0 still shows as holding a copy, yet it can't be chosen as the winner without its
    // object.
    EXPECT_FALSE(f.userSetMasterCopyIdx(0).ok());
    EXPECT_EQ(f.action(), int32_t(ItemAction::Nothing));

    // An object set again is held as any other.
    f.setConcreteItem(0, std::make_unique<PresentItem>());
    // Setting an object takes back the mark that letting go had left for this root.
    EXPECT_FALSE(f.letGoOf(0));
    EXPECT_NE(f.concreteItem(0), nullptr);
}
