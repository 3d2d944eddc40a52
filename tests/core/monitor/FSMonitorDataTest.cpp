/*
 * Exercises the tree of change events kept per path: recording changes, looking up and deleting
 * children, pruning empty nodes and folding an older tree into a newer one. Changes go in through
 * record, and the result is compared as a map from relative path to event number. Many cases check
 * the tree twice, in memory and as a fresh context reads it after a save. Several reopen the store
 * first, so that the operation starts with nodes that are still only in the file.
 */
#include "MonitorFixture.h"

#include "core/monitor/MonitorEvents.h"

#include <QDir>
#include <QSet>

using namespace vorn;
using namespace vorn::monitor;
using namespace vorn::monitor::test;

using Tree = QMap<QString, int>;

namespace {
// Gives the tests a suite name of their own; the temporary folder and the store come from the
// base.
struct FSMonitorDataTest : MonitorTest {};
} // namespace

// Events are 1 created, 2 deleted and 3 modified, and 0 marks a node that has none. Deleted then
// created gives 3, because the path existed before. Created then deleted leaves no node, but its
// parent d stays with event 0, since recording doesn't prune.
TEST_F(FSMonitorDataTest, ChangesAtOnePathMergeByTheTable) {
    struct Case {
        const char* what;
        std::vector<quint16> changes;
        Tree expected;
    };
    const Case cases[] = {
        {"created then modified stays created",
         {kCreated, kModified},
         {{"", 0}, {"d/x", 1}, {"d", 0}}},
        {"deleted then created is modified", {kDeleted, kCreated}, {{"", 0}, {"d/x", 3}, {"d", 0}}},
        {"created then deleted removes the node", {kCreated, kDeleted}, {{"", 0}, {"d", 0}}},
        {"modified then created stays modified",
         {kModified, kCreated},
         {{"", 0}, {"d/x", 3}, {"d", 0}}},
        {"a deletion after modified-created survives",
         {kModified, kCreated, kDeleted},
         {{"", 0}, {"d/x", 2}, {"d", 0}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, so no events carry over from the case before.
        MonitorStore s(dir.filePath(QStringLiteral("case%1").arg(n++)));
        for (quint16 change : c.changes)
            record(s.top(), change, QStringLiteral("d/x"));
        EXPECT_EQ(treeOf(s.top()), c.expected);
        s.save();
        EXPECT_EQ(savedTree(s), c.expected);
    }
}

TEST_F(FSMonitorDataTest, DeepPathsMakeEmptyIntermediatesAndTheTopIsNeverRemoved) {
    record(store.top(), kCreated, QStringLiteral("a/b/c"));
    EXPECT_EQ(treeOf(store.top()), Tree({{"", 0}, {"a", 0}, {"a/b", 0}, {"a/b/c", 1}}));
    // An empty path means the top itself. On another node created then deleted would remove it;
    // here the deletion must leave the event at created.
    record(store.top(), kCreated, QString());
    record(store.top(), kDeleted, QString());
    EXPECT_EQ(store.top()->event(), kCreated);
    EXPECT_FALSE(store.top()->isDeleted());
}

TEST_F(FSMonitorDataTest, RecordingIntoASavedTreeReadsOnlyThePathAndStaysRight) {
    for (int i = 0; i < 3000; ++i)
        record(store.top(), kCreated, QStringLiteral("big/f%1").arg(i));
    record(store.top(), kModified, QStringLiteral("big/sub/deep"));
    store.save();
    // Forgets the loaded nodes, so the count of registered objects below shows what the four
    // records had to read.
    store.reopen();

    record(store.top(), kModified, QStringLiteral("big/f7"));      // stays created
    record(store.top(), kDeleted, QStringLiteral("big/f8"));       // goes
    record(store.top(), kCreated, QStringLiteral("big/sub/deep")); // stays modified
    record(store.top(), kCreated, QStringLiteral("big/new"));      // a new sibling
    // Only the nodes on those paths were read, not the 3000 siblings.
    EXPECT_LT(store.context->registeredObjects().size(), 20);

    QStringList names = store.top()->childWithName(u"big", false)->childrenNames();
    // The names must join saved children with unsaved changes: 3000 files, less f8, plus sub and
    // new.
    EXPECT_EQ(names.size(), 3000 - 1 + 2);
    // A set drops repeats, so equal sizes prove that no child is listed twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    EXPECT_TRUE(names.contains(QStringLiteral("new")));
    EXPECT_FALSE(names.contains(QStringLiteral("f8")));
    store.save();

    const Tree saved = savedTree(store);
    EXPECT_EQ(saved.value(QStringLiteral("big/f7")), kCreated);
    EXPECT_FALSE(saved.contains(QStringLiteral("big/f8")));
    EXPECT_EQ(saved.value(QStringLiteral("big/sub/deep")), kModified);
    EXPECT_EQ(saved.value(QStringLiteral("big/new")), kCreated);
    // The top, big, 2999 files, sub, deep and new: 3004 nodes.
    EXPECT_EQ(saved.size(), 1 + 1 + 2999 + 1 + 1 + 1);
}

TEST_F(FSMonitorDataTest, ChildLookupsNeverAddUnlessAsked) {
    FSMonitorData* top = store.top();
    EXPECT_EQ(top->childWithName(u"x", false), nullptr);
    EXPECT_TRUE(top->childrenNames().isEmpty());
    // Without the second argument a missing child is added, with no event yet.
    FSMonitorData* x = top->childWithName(u"x");
    EXPECT_EQ(x->event(), kNoEvent);
    EXPECT_EQ(x->parent(), top);
    EXPECT_EQ(top->childWithName(u"x", false), x);
    top->deleteChildWithName(u"missing"); // nothing
    // After a rebuild the lookup must still know x, so the names are asked again.
    top->rebuildChildDict();
    EXPECT_EQ(top->childrenNames(), QStringList({"x"}));
    top->deleteChildWithName(u"x");
    // Nothing has been saved since, so x still points to an object that can report its deletion.
    EXPECT_TRUE(x->isDeleted());
    EXPECT_EQ(top->childWithName(u"x", false), nullptr);
}

// The reopen matters: d is deleted while the nodes below it are still only in the file, and none
// of them may remain there.
TEST_F(FSMonitorDataTest, DeletingANodeTakesEverythingBelowIt) {
    record(store.top(), kModified, QStringLiteral("d/a/b"));
    record(store.top(), kModified, QStringLiteral("d/c"));
    store.save();
    store.reopen();
    store.top()->deleteChildWithName(u"d");
    store.save();
    EXPECT_EQ(savedTree(store), Tree({{"", 0}}));
}

TEST_F(FSMonitorDataTest, PruningLeavesNoChildlessNodeWithoutAnEvent) {
    for (const char* path : {"keep/x", "gone/a/b", "gone/c", "mid/deep/y", "mid/empty/z"})
        record(store.top(), kCreated, QString::fromLatin1(path));
    store.save();
    store.reopen();
    // Clear some events as a run does, in memory and in a saved tree alike.
    auto node = [&](const char* path) {
        FSMonitorData* n = store.top();
        for (const QString& c : QString::fromLatin1(path).split(QLatin1Char('/')))
            n = n->childWithName(c, false);
        return n;
    };
    // Leaves gone with no event anywhere below it, while mid still has one at deep/y.
    for (const char* path : {"gone/a/b", "gone/c", "mid/empty/z"})
        node(path)->setEvent(kNoEvent);
    // These nodes exist only in memory, so pruning has to treat unsaved children like saved ones.
    record(store.top(), kModified, QStringLiteral("fresh/q"));
    record(store.top(), kCreated, QStringLiteral("fresh/r"));
    node("fresh/q")->setEvent(kNoEvent);
    // Removal has to work upwards: once gone/a/b goes, gone/a is childless, and after gone/c so is
    // gone. The nodes mid and fresh stay because each still leads to an event.
    store.top()->cleanUnusedEntries();
    const Tree expected{{"", 0},         {"keep", 0},       {"keep/x", 1}, {"mid", 0},
                        {"mid/deep", 0}, {"mid/deep/y", 1}, {"fresh", 0},  {"fresh/r", 1}};
    EXPECT_EQ(treeOf(store.top()), expected);
    store.save();
    EXPECT_EQ(savedTree(store), expected);

    // An empty tree keeps its top.
    MonitorStore empty(dir.filePath(QStringLiteral("empty")));
    // The top has neither event nor child here, which would remove any other node.
    empty.top()->cleanUnusedEntries();
    EXPECT_EQ(treeOf(empty.top()), Tree({{"", 0}}));
}

// At each path the two events combine, with the newer tree leading. Modified over created gives
// created, deleted over created stays deleted, and created over deleted gives modified, since the
// path existed before.
TEST_F(FSMonitorDataTest, FoldingAnOlderTreeIn) {
    MonitorStore older(dir.filePath(QStringLiteral("older")));
    record(older.top(), kCreated, QStringLiteral("a/one"));   // into mine's modified
    record(older.top(), kCreated, QStringLiteral("a/two"));   // into mine's deleted
    record(older.top(), kCreated, QStringLiteral("a/three")); // into nothing
    record(older.top(), kDeleted, QStringLiteral("b/gone"));  // into mine's created
    record(older.top(), kModified, QStringLiteral("c/x"));
    // With its event cleared, c/x has nothing left to hand over, so neither it nor c may be in the
    // result.
    older.top()->childWithName(u"c")->childWithName(u"x")->setEvent(kNoEvent); // handled by a run
    older.save();
    older.reopen();

    record(store.top(), kModified, QStringLiteral("a/one"));
    record(store.top(), kDeleted, QStringLiteral("a/two"));
    record(store.top(), kCreated, QStringLiteral("b/gone"));
    record(store.top(), kModified, QStringLiteral("mine/only"));
    store.save();
    store.reopen();

    // The fold alone may leave nodes without events; the pruning after it makes the comparison
    // exact.
    ASSERT_TRUE(store.top()->reEnterUnhandledMonitorData(*older.top()).ok());
    store.top()->cleanUnusedEntries();
    const Tree expected{{"", 0},  {"a", 0},      {"a/one", 1}, {"a/two", 2},    {"a/three", 1},
                        {"b", 0}, {"b/gone", 3}, {"mine", 0},  {"mine/only", 3}};
    EXPECT_EQ(treeOf(store.top()), expected);
    store.save();
    EXPECT_EQ(savedTree(store), expected);
    // The older tree is only read.
    EXPECT_FALSE(older.context->hasChanges());
}

TEST_F(FSMonitorDataTest, AFoldWhoseProgressCantBeSavedSaysSoAndStillFoldsEverything) {
    // Big enough that a fold writes its progress a few times (about once in 1024 nodes).
    MonitorStore older(dir.filePath(QStringLiteral("older")));
    // 20 folders of 1000 files make 20,021 nodes with the top, far more than one stretch between
    // progress saves.
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 1000; ++file)
            record(older.top(), kCreated, QStringLiteral("d%1/f%2").arg(folder).arg(file));
    older.save();
    older.reopen();

    // The store's folder goes away under the daemon: no save can make its journal any more.
    const QString held = dir.makeFolder(QStringLiteral("held"));
    // The store must be made first, since its constructor saves; only then can the folder go.
    MonitorStore mine(held + QStringLiteral("/mine"));
    ASSERT_TRUE(QDir(held).removeRecursively());

    const Status folded = mine.top()->reEnterUnhandledMonitorData(*older.top());
    EXPECT_FALSE(folded.ok());
    // Only the tree in memory can be compared, because nothing more reaches the file. Its full
    // count shows that the fold went on after the failed save.
    const Tree tree = treeOf(mine.top());
    EXPECT_EQ(tree.size(), 1 + 20 + 20 * 1000);
    EXPECT_EQ(tree.value(QStringLiteral("d19/f999")), kCreated);
}

// Names f150 to f199 are already saved and f200 to f249 are new. Odd numbers are recorded as
// created and even ones as deleted. No node disappears, because only a created one vanishes on
// deletion and none here gets both.
TEST_F(FSMonitorDataTest, AFolderLookedUpOftenIsReadWholeAndStaysRight) {
    for (int i = 0; i < 200; ++i)
        record(store.top(), kModified, QStringLiteral("d/f%1").arg(i));
    store.save();
    store.reopen();
    // Existing and new names alike, far more than are looked up one by one.
    for (int i = 150; i < 250; ++i)
        record(store.top(), i % 2 ? kCreated : kDeleted, QStringLiteral("d/f%1").arg(i));
    store.save();
    const Tree saved = savedTree(store);
    // The top and d, plus f0 to f249.
    EXPECT_EQ(saved.size(), 2 + 250);
    EXPECT_EQ(saved.value(QStringLiteral("d/f149")), kModified);
    EXPECT_EQ(saved.value(QStringLiteral("d/f151")), kModified); // modified, then "created"
    EXPECT_EQ(saved.value(QStringLiteral("d/f152")), kDeleted);
    EXPECT_EQ(saved.value(QStringLiteral("d/f201")), kCreated);
    EXPECT_EQ(saved.value(QStringLiteral("d/f202")), kDeleted);
}
