/*
 * Runs hand-built item trees through ItemRunning over real files in a temporary folder and checks
 * what a copy leaves on disk, in the run log and in the catalog. Every test writes its files
 * first, then calls add, which looks at the disk at that moment, then scanDone, then run; a file
 * written after add is unknown to its item. The cases cover replaced files and their archiving,
 * progress, cancelling, and an old file that can't go back under its name.
 */
#include "ItemRunningFixture.h"

#include "core/codes/EventCodes.h"
#include "core/fs/ItemAttributes.h"
#include "core/model/RunStatus.h"
#include "engine/copier/NamePlacement.h"

#include <sys/xattr.h>
#include <utime.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

class ItemRunningCopies : public vorn::test::ItemRunningFixture {};

// new.txt covers two cases in one run: root 0 has an older version to replace and root 2 has
// nothing under the name. same.txt is equal everywhere but is still run as a copy, since add sets
// the action it is given and compares no contents.
TEST_F(ItemRunningCopies, ACopyReachesEveryRootButTheWinnerAlsoOnesThatWereEqual) {
    makeRoots(3);
    write(0, QStringLiteral("same.txt"), "same");
    write(1, QStringLiteral("same.txt"), "same");
    write(2, QStringLiteral("same.txt"), "same");
    write(1, QStringLiteral("new.txt"), "from root 1");
    write(0, QStringLiteral("new.txt"), "old");
    add(*top, QStringLiteral("same.txt"), ItemAction::Copy, 0);
    Item& fresh = add(*top, QStringLiteral("new.txt"), ItemAction::Copy, 1);
    // Read before the run: the children of top are let go once they have run, so fresh must not be
    // used after that.
    const QDateTime winnerDate = fresh.concreteItem(1)->attributes()->modDate();
    scanDone();

    EXPECT_TRUE(run(*top));

    for (int root = 0; root < 3; ++root) {
        EXPECT_EQ(contents(pathOn(root, QStringLiteral("same.txt"))), "same") << root;
        EXPECT_EQ(contents(pathOn(root, QStringLiteral("new.txt"))), "from root 1") << root;
        // Nothing is left behind under a temporary name.
        EXPECT_EQ(names(dir.filePath(rootName(root))),
                  (QStringList{QStringLiteral("new.txt"), QStringLiteral("same.txt")}))
            << root;
    }
    // A copy's entry names its source as 100 minus the winning root; success has no event.
    EXPECT_EQ(entryActionOf(QStringLiteral("same.txt")), 100);
    // Root 1 won, so 100 - 1 = 99; same.txt was won by root 0 and has 100.
    EXPECT_EQ(entryActionOf(QStringLiteral("new.txt")), 99);
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("new.txt")).isEmpty());
    EXPECT_TRUE(catalogDate(QStringLiteral("same.txt")).isValid());
    EXPECT_EQ(catalogDate(QStringLiteral("new.txt")), winnerDate);
    EXPECT_TRUE(top->children().empty()) << "the subtree is let go once run";
}

// The archive already holds docs/a.txt, so the replaced file has to go in as a-1.txt and the
// earlier one must stay as it was.
TEST_F(ItemRunningCopies,
       AReplacedFileGoesToTheArchiveUnderAFreeNameAndTheNewOneHasTheWinnersAttributes) {
    settings->setValue(u"archivingEnabled", true);
    makeRoots(2);
    dir.makeFolder(QStringLiteral("root0/docs"));
    dir.makeFolder(QStringLiteral("root1/docs"));
    const QString winner = pathOn(0, QStringLiteral("docs/a.txt"));
    write(0, QStringLiteral("docs/a.txt"), "new version");
    write(1, QStringLiteral("docs/a.txt"), "old version");
    dir.writeFile(QStringLiteral("archive/docs/a.txt"), "archived before");
    const QByteArray native = QFile::encodeName(winner);
    // The attributes are set before add, so that the item's view of the winner includes them and
    // they don't count as a later change.
    ASSERT_EQ(setxattr(native.constData(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(chmod(native.constData(), 0640), 0);
    // A date long past, so a copy that merely got the current time can't pass. It has to be set
    // after the file is written, as writing moves the date.
    const utimbuf old{1500000000, 1500000000};
    ASSERT_EQ(utime(native.constData(), &old), 0);
    Item& docs = add(*top, QStringLiteral("docs"), ItemAction::Directory, 0);
    add(docs, QStringLiteral("a.txt"), ItemAction::Copy, 0);
    scanDone();

    EXPECT_TRUE(run(*top));

    const QString copy = pathOn(1, QStringLiteral("docs/a.txt"));
    EXPECT_EQ(contents(copy), "new version");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("archive/docs/a.txt"))), "archived before");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("archive/docs/a-1.txt"))), "old version");
    // The listing includes hidden files, so it also shows that no temporary copy stayed in the
    // folder.
    EXPECT_EQ(names(pathOn(1, QStringLiteral("docs"))), QStringList{QStringLiteral("a.txt")});
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1500000000);
    // The attribute was stored as 4 bytes without a terminating zero; the zeroed buffer supplies
    // it for the string comparison.
    char value[8] = {};
    EXPECT_EQ(getxattr(QFile::encodeName(copy).constData(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("docs/a.txt")).isEmpty());
}

TEST_F(ItemRunningCopies, ArchiveRulesAndTheSettingDecideWhetherAReplacedFileIsKept) {
    struct Row {
        bool archiving;
        const char* name;
        bool archived;
    };
    const Row rows[] = {
        {true, "kept.txt", true}, {false, "gone.txt", false}, {true, ".DS_Store", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings->setValue(u"archivingEnabled", row.archiving);
        // Empties the archive too, so a file kept by one row can't answer for the next.
        freshRun(2);
        const QString name = QString::fromLatin1(row.name);
        write(0, name, "new");
        write(1, name, "old");
        add(*top, name, ItemAction::Copy, 0);
        scanDone();
        EXPECT_TRUE(run(*top));
        EXPECT_EQ(contents(pathOn(1, name)), "new");
        EXPECT_EQ(names(dir.filePath(QStringLiteral("archive"))).contains(name), row.archived);
        for (const QString& left : names(dir.filePath(rootName(1))))
            EXPECT_FALSE(left.endsWith(QStringLiteral(".tmpvorncopy"))) << left.toStdString();
    }
}

// Starting from 1000 shows that the run adds to what is already complete. The end must be 1000 + 6
// = 1006; counting the folder's 6 and its children's 4 + 2 both would give 1012.
TEST_F(ItemRunningCopies, ProgressAfterAFolderHasGrownByExactlyWhatItMoves) {
    makeRoots(2);
    dir.makeFolder(QStringLiteral("root0/f"));
    dir.makeFolder(QStringLiteral("root1/f"));
    write(0, QStringLiteral("f/one"), "1111");
    write(0, QStringLiteral("f/two"), "22");
    Item& folder = add(*top, QStringLiteral("f"), ItemAction::Directory, 0);
    add(folder, QStringLiteral("one"), ItemAction::Copy, 0).setBytesToBeMoved(4);
    add(folder, QStringLiteral("two"), ItemAction::Copy, 0).setBytesToBeMoved(2);
    // add sets no byte counts, so the folder's total is given by hand and has to equal the sum of
    // its children.
    folder.setBytesToBeMoved(6);
    RunLogFixture::script->setBytesComplete(1000);
    QList<int> actions;
    QStringList paths;
    RunLogFixture::script->addRunStateObserver(
        [&](model::Script& s, model::Script::RunStateKey key) {
            if (key == model::Script::RunStateKey::CurrentItemAction)
                actions.append(s.currentItemAction());
            if (key == model::Script::RunStateKey::CurrentItemPath)
                paths.append(s.currentItemPath());
        });
    scanDone();

    // Runs the folder instead of top, so that f is the first path the observer sees.
    EXPECT_TRUE(run(folder));

    EXPECT_EQ(RunLogFixture::script->bytesComplete(), 1006u);
    EXPECT_EQ(paths,
              (QStringList{QStringLiteral("f"), QStringLiteral("f/one"), QStringLiteral("f/two")}));
    EXPECT_TRUE(actions.contains(model::kCurrentActionCopying));
}

// The cancel is set before the run starts, so not even the first item is copied. The false result
// sets a cancelled run apart from one whose items merely had conflicts or failed copies, which
// answers true.
TEST_F(ItemRunningCopies, ACanceledRunStopsBeforeTheNextItem) {
    makeRoots(2);
    write(0, QStringLiteral("a"), "a");
    add(*top, QStringLiteral("a"), ItemAction::Copy, 0);
    scanDone();
    RunLogFixture::script->setShouldCancel(true);
    EXPECT_FALSE(run(*top));
    EXPECT_EQ(contents(pathOn(1, QStringLiteral("a"))), "<missing>");
}

} // namespace

namespace {

class ItemRunningReplacements : public vorn::test::ItemRunningFixture {};

// A replacement in steps whose copy can't take the name and whose old file can't go back under
// it either: the event says where the old file is, and it stays whole there for the next
// opening of the root to put back.
TEST_F(ItemRunningReplacements, AnOldFileThatCantGoBackIsNamedInTheRunLogAndKept) {
    makeRoots(2);
    write(0, QStringLiteral("a.txt"), "new");
    write(1, QStringLiteral("a.txt"), "old");
    add(*top, QStringLiteral("a.txt"), ItemAction::Copy, 0);
    scanDone();
    // A file system without the exchange, the no-replace flag or hard links; and the copy made
    // for the name is gone by the time the old file has been set aside.
    engine::placementSwitches().refuseExchange = true;
    copier::renameWays().noReplaceFlag = false;
    copier::renameWays().hardLinks = false;
    const QString folder = dir.filePath(rootName(1));
    // Acts only when a.txt itself is about to be renamed, which is the old file being set aside.
    // Reacting to other renames as well would remove the copy at a different step and test another
    // failure.
    copier::renameWays().beforeLastStep = [&](const char* from, const char*) {
        if (std::string_view(from) != "a.txt") return;
        for (const QString& name : names(folder))
            if (copier::isTemporaryName(name.toStdString())) {
                ASSERT_TRUE(QFile::remove(folder + u'/' + name));
            }
    };

    // A failed copy is logged for its item but doesn't end the run, so the answer is still true.
    EXPECT_TRUE(run(*top));
    // Gives the later replay its normal ways to rename again, and drops the hook, which refers to
    // locals of this test.
    copier::renameWays() = {};

    const QStringList left = names(folder);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_EQ(contents(folder + u'/' + left.first()), "old");
    std::optional<Error> logged;
    for (const test::LoggedEntry& entry : entries())
        for (const test::LoggedEvent& event : entry.events)
            if (entry.item == QStringLiteral("a.txt") && event.code == vorn::event::kCopyFailed)
                logged = test::archivedErrorIn(details(event.details).get());
    ASSERT_TRUE(logged.has_value());
    // The log gives the bare name inside the folder, not a full path.
    EXPECT_EQ(logged->userInfo().value(QStringLiteral("replaced object left at")).toString(),
              left.first());

    engine::placementSwitches() = {};
    // Works from the intents the run wrote to the folder set in SetUp. The switches are back to
    // normal by now, so the old file can take its name again and the name it was kept under
    // disappears.
    ASSERT_TRUE(engine::replayReplaceIntents().ok());
    EXPECT_EQ(names(folder), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(contents(pathOn(1, QStringLiteral("a.txt"))), "old");
}

} // namespace
