/*
 * Runs folder items through ItemRunning and checks modes, contents, archive, log entries and
 * catalog dates afterwards. A folder with the Directory action has its children added by hand,
 * while one that is copied is filled during the run by the fixture's scanChildrenAndRun. Changes
 * meant to happen after the scan have to come after scanDone, so that their times are later than
 * the moment it records. The last test compares what triedWriting answers for runs with and
 * without changes to make.
 */
#include "ItemRunningFixture.h"

#include "core/codes/EventCodes.h"

#include <functional>

#include <sys/stat.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

class ItemRunningFolders : public vorn::test::ItemRunningFixture {
protected:
    // Uses lstat, so a link would be reported as a link and not as the folder it points to. When
    // the path is missing the check fails and the result is 0, which is no folder.
    mode_t modeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode;
    }
};

// Root 1 has the mode a new folder gets and root 2 has 0700; both must end with the winner's 0750,
// without any event in the log.
TEST_F(ItemRunningFolders, AFolderDifferingOnlyInAttributesGetsTheWinnersAndLogsNothing) {
    makeRoots(3);
    dir.makeFolder(QStringLiteral("root0/f"));
    dir.makeFolder(QStringLiteral("root1/f"));
    dir.makeFolder(QStringLiteral("root2/f"));
    ASSERT_EQ(chmod(QFile::encodeName(pathOn(0, QStringLiteral("f"))).constData(), 0750), 0);
    ASSERT_EQ(chmod(QFile::encodeName(pathOn(2, QStringLiteral("f"))).constData(), 0700), 0);
    add(*top, QStringLiteral("f"), ItemAction::Directory, 0);
    scanDone();

    EXPECT_TRUE(run(*top));

    for (int root = 1; root < 3; ++root)
        EXPECT_EQ(modeOf(pathOn(root, QStringLiteral("f"))) & 07777, 0750u) << root;
    // A folder's entry without events is not even a success of its own.
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("f")).isEmpty());
    EXPECT_EQ(log->numEventsWithSeverity(0) + log->numEventsWithSeverity(1) +
                  log->numEventsWithSeverity(2),
              0u);
    // The catalog still gets a date, although nothing was logged for the folder.
    EXPECT_TRUE(catalogDate(QStringLiteral("f")).isValid());
}

// The winner is root 1. Root 0 has nothing under the name and root 2 has a file there, which must
// go to the archive before the folder can be made.
TEST_F(ItemRunningFolders, AMissingFolderIsMadeAndFilledFromTheWinnerAndAFileInTheWayIsArchived) {
    settings->setValue(u"archivingEnabled", true);
    makeRoots(3);
    write(1, QStringLiteral("tree/a.txt"), "a");
    write(1, QStringLiteral("tree/sub/b.txt"), "b");
    ASSERT_EQ(chmod(QFile::encodeName(pathOn(1, QStringLiteral("tree"))).constData(), 0751), 0);
    write(2, QStringLiteral("tree"), "a file where the folder goes");
    // Only the folder itself is added. a.txt, sub and b.txt get their items during the run, each
    // with the Copy action and the same source, which is why b.txt two levels down is also logged
    // as 100 - 1 = 99.
    add(*top, QStringLiteral("tree"), ItemAction::Copy, 1);
    scanDone();

    EXPECT_TRUE(run(*top));

    for (int root : {0, 2}) {
        SCOPED_TRACE(root);
        EXPECT_TRUE(S_ISDIR(modeOf(pathOn(root, QStringLiteral("tree")))));
        EXPECT_EQ(modeOf(pathOn(root, QStringLiteral("tree"))) & 07777, 0751u);
        EXPECT_EQ(contents(pathOn(root, QStringLiteral("tree/a.txt"))), "a");
        EXPECT_EQ(contents(pathOn(root, QStringLiteral("tree/sub/b.txt"))), "b");
    }
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("archive/tree"))),
              "a file where the folder goes");
    EXPECT_EQ(entryActionOf(QStringLiteral("tree")), 99);
    EXPECT_EQ(eventsByItem().value(QStringLiteral("tree")), QList<int>{});
    EXPECT_EQ(entryActionOf(QStringLiteral("tree/sub/b.txt")), 99);
}

// The parent was a folder on root 1 when it was added and is a file when the run reaches it. Both
// the parent and the child that would go into it must report a conflict, and the user's file must
// survive.
TEST_F(ItemRunningFolders, AFolderReplacedByAFileAfterTheScanIsLeftAloneAndSoIsWhatGoesIntoIt) {
    makeRoots(2);
    dir.makeFolder(QStringLiteral("root1/parent"));
    write(0, QStringLiteral("parent/child/x"), "x");
    Item& parent = add(*top, QStringLiteral("parent"), ItemAction::Directory, 0);
    add(parent, QStringLiteral("child"), ItemAction::Copy, 0);
    scanDone();
    QDir(pathOn(1, QStringLiteral("parent"))).removeRecursively();
    write(1, QStringLiteral("parent"), "not a folder");

    EXPECT_TRUE(run(*top));

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("parent"))), "not a folder");
    EXPECT_EQ(eventsByItem().value(QStringLiteral("parent")), QList<int>{event::kConflict});
    EXPECT_EQ(eventsByItem().value(QStringLiteral("parent/child")), QList<int>{event::kConflict});
}

TEST_F(ItemRunningFolders, ADeletedFolderGoesWholeAndItsCatalogDateWithIt) {
    settings->setValue(u"archivingEnabled", true);
    makeRoots(2);
    write(0, QStringLiteral("old/a/b.txt"), "b");
    write(1, QStringLiteral("old/a/b.txt"), "b");
    add(*top, QStringLiteral("old"), ItemAction::Delete, 0);
    // A date has to be there first; otherwise finding none after the run would prove nothing.
    treeScript->rootCatalogNode()
        .childWithName(QStringLiteral("old"))
        .setModDate(QDateTime::fromSecsSinceEpoch(1600000000));
    scanDone();

    EXPECT_TRUE(run(*top));

    EXPECT_FALSE(QFileInfo::exists(pathOn(0, QStringLiteral("old"))));
    EXPECT_FALSE(QFileInfo::exists(pathOn(1, QStringLiteral("old"))));
    // Both copies are merged into one folder of the archive.
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("archive/old/a/b.txt"))), "b");
    EXPECT_FALSE(catalogDate(QStringLiteral("old")).isValid());
    // A deletion has no source, so its entry has the plain 2 and not 100 minus a root.
    EXPECT_EQ(entryActionOf(QStringLiteral("old")), 2);
}

TEST_F(ItemRunningFolders,
       ASubtreeIsLetGoOnceItHasRunAndAFolderActionTheUserChangedDropsItsChildren) {
    makeRoots(2);
    write(0, QStringLiteral("keep/one"), "1");
    write(0, QStringLiteral("skip/two"), "2");
    dir.makeFolder(QStringLiteral("root1/keep"));
    dir.makeFolder(QStringLiteral("root1/skip"));
    Item& keep = add(*top, QStringLiteral("keep"), ItemAction::Directory, 0);
    add(keep, QStringLiteral("one"), ItemAction::Copy, 0);
    Item& skip = add(*top, QStringLiteral("skip"), ItemAction::Directory, 0);
    add(skip, QStringLiteral("two"), ItemAction::Copy, 0);
    ASSERT_TRUE(skip.userSetAction(int32_t(ItemAction::Nothing)).ok());
    // Keeps the folder due to run, whatever the change of action did to that flag.
    skip.setNeedsToRun(true);
    scanDone();

    // The two folders are run one by one because running top would let go of keep and skip
    // themselves, and the references used below would be left without an object.
    EXPECT_TRUE(run(keep));
    EXPECT_TRUE(keep.children().empty());
    EXPECT_TRUE(run(skip));
    EXPECT_TRUE(skip.children().empty());

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("keep/one"))), "1");
    EXPECT_EQ(contents(pathOn(1, QStringLiteral("skip/two"))), "<missing>");
}

} // namespace

// The run's roots are flushed at its end only when it asked for a change in them.
TEST_F(ItemRunningFolders, ARunCountsAsWritingOnceItAsksForAnyChangeInTheRoots) {
    struct Case {
        const char* name;
        std::function<void()> change; // after a first run has brought both roots in step
        ItemAction fileAction;
        bool writes;
    };
    // Each change is made on disk between two runs, and fileAction is what the second run is told
    // to do with x. In the attributes row x has nothing to do, so the answer can only come from
    // the folder.
    const Case cases[] = {
        {"all in step", [] {}, ItemAction::Nothing, false},
        {"folder attributes",
         [this] { chmod(QFile::encodeName(pathOn(1, QStringLiteral("f"))).constData(), 0700); },
         ItemAction::Nothing, true},
        {"a copy", [this] { QFile::remove(pathOn(1, QStringLiteral("f/x"))); },
         ItemAction::Copy, true},
        {"a deletion", [this] { QFile::remove(pathOn(0, QStringLiteral("f/x"))); },
         ItemAction::Delete, true},
    };
    // Builds a new tree for each run, since the previous one has been let go and its items knew
    // the disk as it was before the change. The roots stay open and treeScript, with its catalog,
    // stays the same.
    const auto runOver = [this](ItemAction fileAction) {
        top = std::move(Item::makeTop(*treeScript)).value();
        for (int root = 0; root < 2; ++root)
            top->setConcreteItem(root, ConcreteItem::make(*roots[size_t(root)], {}).value());
        top->setAction(int32_t(ItemAction::Directory), 0);
        top->setMasterCopyIdx(0);
        Item& folder = add(*top, QStringLiteral("f"), ItemAction::Directory, 0);
        // In the deletion case x is gone from root 0, so root 1 is named as the winner there.
        add(folder, QStringLiteral("x"), fileAction, fileAction == ItemAction::Delete ? 1 : 0);
        scanDone();
        return run(*top);
    };
    for (const Case& c : cases) {
        freshRun(2);
        for (int root = 0; root < 2; ++root)
            write(root, QStringLiteral("f/x"), "same");
        // The first run evens out the folders' attributes; without it even the row with nothing to
        // change might have something to write.
        ASSERT_TRUE(runOver(ItemAction::Nothing)) << c.name;
        c.change();

        EXPECT_TRUE(runOver(c.fileAction)) << c.name;
        // triedWriting is overwritten by every run, so this is the answer of the second one.
        EXPECT_EQ(triedWriting, c.writes) << c.name;
    }
}
