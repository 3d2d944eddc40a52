/*
 * Changes files between the scan and the run and checks that the run notices, leaves the user's
 * version alone and logs it for the item. For items built by hand the order is add, scanDone, the
 * change, then run, so that the change is later than the recorded scan. Files in a new folder are
 * scanned during the run itself, so there the change is made through afterScanOf. A run that meets
 * such changes still answers true, as they concern single items, and the catalog date isn't
 * renewed for them.
 */
#include "ItemRunningFixture.h"

#include "core/codes/EventCodes.h"

#include <unistd.h>
#include <utime.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// What the user may do to a root between the preview and the run.
class ItemRunningScanChanges : public vorn::test::ItemRunningFixture {};

// Root 0 wins, root 1 has an old version and root 2 has nothing, so one item has a source, a file
// to replace and a name to take. In the last row root 1 is untouched but still keeps its old file:
// a conflict on one root holds back the copy to the other.
TEST_F(ItemRunningScanChanges, ACopyWhoseObjectsChangedSinceTheScanIsLeftAloneWithAConflict) {
    struct Row {
        const char* what;
        std::function<void()> change;
        const char* destinationAfter; // what root 1 holds after the run
    };
    // Truncates and rewrites the same file, so it stays the same object and only its contents,
    // size and times change.
    const auto later = [](const QString& path, const char* contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    };
    const Row rows[] = {
        {"the destination was edited",
         [&]() { later(this->pathOn(1, QStringLiteral("f.txt")), "edited by the user"); },
         "edited by the user"},
        {"the destination was edited and its date put back",
         [&]() {
             const QByteArray path = QFile::encodeName(this->pathOn(1, QStringLiteral("f.txt")));
             struct stat before;
             ASSERT_EQ(stat(path.constData(), &before), 0);
             later(this->pathOn(1, QStringLiteral("f.txt")), "OLD!");
             // utime puts back the modification date, but the change time is set by the kernel and
             // moves on with both the write and this call. The size differs too, 4 bytes against
             // 3.
             const utimbuf back{before.st_atime, before.st_mtime};
             ASSERT_EQ(utime(path.constData(), &back), 0);
         },
         "OLD!"},
        {"the source was replaced by another file",
         [&]() {
             // Made outside the roots and then renamed over the source, so the name stays and the
             // object behind it is another one.
             this->dir.writeFile(QStringLiteral("elsewhere"), "NEW!");
             ASSERT_EQ(::rename(QFile::encodeName(this->dir.filePath(QStringLiteral("elsewhere"))),
                                QFile::encodeName(this->pathOn(0, QStringLiteral("f.txt")))),
                       0);
         },
         "old"},
        {"the destination was deleted",
         [&]() { QFile::remove(this->pathOn(1, QStringLiteral("f.txt"))); }, "<missing>"},
        {"a name free at the scan was taken",
         [&]() { this->write(2, QStringLiteral("f.txt"), "made meanwhile"); }, "old"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshRun(3);
        write(0, QStringLiteral("f.txt"), "new");
        write(1, QStringLiteral("f.txt"), "old");
        add(*top, QStringLiteral("f.txt"), ItemAction::Copy, 0);
        scanDone();
        // Has to come after scanDone, which waits on both sides of the moment it records so that
        // the coarse clock can tell the two apart.
        row.change();

        EXPECT_TRUE(run(*top));

        EXPECT_EQ(contents(pathOn(1, QStringLiteral("f.txt"))), row.destinationAfter);
        EXPECT_EQ(eventsByItem().value(QStringLiteral("f.txt")), QList<int>{event::kConflict});
        // freshRun starts with a new catalog, so a valid date here could only have been stored by
        // this run.
        EXPECT_FALSE(catalogDate(QStringLiteral("f.txt")).isValid()) << "the catalog date stays";
    }
}

// An object whose snapshot was never taken: nothing tells which object it is.
struct NeverRead : engine::ConcreteItem {
    // Takes the root and path through assumedAt, where the fixture's add uses make.
    static std::unique_ptr<engine::ConcreteItem> at(engine::ConcreteRoot& root,
                                                    const std::string& relative) {
        return assumedAt(root, relative);
    }
};

// Nothing on disk changes in this test. The missing identity alone must be enough for a conflict,
// because replacing a file that can't be recognised could destroy one the scan never saw.
TEST_F(ItemRunningScanChanges, AnObjectWithoutAKnownIdentityIsNeverTakenForTheOneTheScanSaw) {
    freshRun(2);
    write(0, QStringLiteral("f.txt"), "new");
    write(1, QStringLiteral("f.txt"), "old");
    engine::Item& item = add(*top, QStringLiteral("f.txt"), ItemAction::Copy, 0);
    // Takes the place of the item that add made for root 1, so it has to follow add.
    item.setConcreteItem(1, NeverRead::at(*roots[1], "f.txt"));
    scanDone();

    EXPECT_TRUE(run(*top));

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("f.txt"))), "old");
    EXPECT_EQ(eventsByItem().value(QStringLiteral("f.txt")), QList<int>{event::kConflict});
}

// A new folder is filled as it is scanned: each file is checked as it is copied.
TEST_F(ItemRunningScanChanges, AFileCopiedIntoANewFolderIsLeftAloneWhenItChangedSinceItsScan) {
    struct Row {
        const char* what;
        std::function<void()> change;
        const char* destinationAfter; // what root 1 holds after the run
        bool conflict;
    };
    const QString source = QStringLiteral("tree/f.txt");
    // Reads the times before writing, as the write replaces them. With keepDate the contents NEW
    // are as long as new, so neither the size nor the date in whole seconds gives the edit away.
    const auto later = [&](const char* contents, bool keepDate) {
        const QByteArray path = QFile::encodeName(this->pathOn(0, source));
        struct stat before;
        ASSERT_EQ(stat(path.constData(), &before), 0);
        this->write(0, source, contents);
        const utimbuf back{before.st_atime, before.st_mtime};
        if (keepDate) {
            ASSERT_EQ(utime(path.constData(), &back), 0);
        }
    };
    const Row rows[] = {
        {"nothing changed", []() {}, "new", false},
        {"the source was edited", [&]() { later("edited", false); }, "<missing>", true},
        {"the source was edited and its date put back", [&]() { later("NEW", true); }, "<missing>",
         true},
        {"the source was replaced by another file",
         [&]() {
             this->dir.writeFile(QStringLiteral("elsewhere"), "new");
             ASSERT_EQ(::rename(QFile::encodeName(this->dir.filePath(QStringLiteral("elsewhere"))),
                                QFile::encodeName(this->pathOn(0, source))),
                       0);
         },
         "<missing>", true},
        {"the source vanished", [&]() { QFile::remove(this->pathOn(0, source)); }, "<missing>",
         true},
        {"the name was taken", [&]() { this->write(1, source, "made meanwhile"); },
         "made meanwhile", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshRun(2);
        write(0, source, "new");
        add(*top, QStringLiteral("tree"), ItemAction::Copy, 0);
        // Runs after the item for the child is made and before it is copied, the only point where
        // a change falls between the two. It refers to the current row, so it is set again in each
        // round.
        afterScanOf = [&](engine::Item& child) {
            if (child.name() == QStringLiteral("f.txt")) row.change();
        };
        scanDone();

        EXPECT_TRUE(run(*top));

        EXPECT_EQ(contents(pathOn(1, source)), row.destinationAfter);
        const QStringList left = names(pathOn(1, QStringLiteral("tree")));
        // Lists hidden files too, so a temporary copy given up halfway would show up here.
        EXPECT_EQ(left, QString(row.destinationAfter) == QStringLiteral("<missing>")
                            ? QStringList()
                            : QStringList{QStringLiteral("f.txt")});
        EXPECT_EQ(eventsByItem().value(source),
                  row.conflict ? QList<int>{event::kConflict} : QList<int>{});
        // A date is stored only for the file that was really copied.
        EXPECT_EQ(catalogDate(source).isValid(), !row.conflict);
    }
}

// Looking at the folder old alone would miss these changes: a new file in b changes only b's own
// times, and an edit to c.txt changes no folder's at all. So the whole subtree has to be compared
// before anything in it is deleted.
TEST_F(ItemRunningScanChanges, AFolderToDeleteIsLeftWholeWhenAnythingDeepInsideChanged) {
    struct Row {
        const char* what;
        std::function<void()> change;
        bool deleted;
    };
    const Row rows[] = {
        {"nothing changed", []() {}, true},
        {"a new file deep inside",
         [this]() { this->write(1, QStringLiteral("old/a/b/new.txt"), "new"); }, false},
        {"a file deep inside edited",
         [this]() {
             QFile file(this->pathOn(1, QStringLiteral("old/a/b/c.txt")));
             // Appends, so the file still begins with c and the same check of its first letter
             // serves every row that keeps the folder.
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         },
         false},
        {"a file moved in from outside",
         [this]() {
             this->write(1, QStringLiteral("outside.txt"), "moved");
             ASSERT_EQ(::rename(QFile::encodeName(this->pathOn(1, QStringLiteral("outside.txt"))),
                                QFile::encodeName(this->pathOn(1, QStringLiteral("old/a/in.txt")))),
                       0);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshRun(2);
        write(1, QStringLiteral("old/a/b/c.txt"), "c");
        write(1, QStringLiteral("old/top.txt"), "t");
        add(*top, QStringLiteral("old"), ItemAction::Delete, 0);
        scanDone();
        row.change();

        EXPECT_TRUE(run(*top));

        EXPECT_EQ(QFileInfo::exists(pathOn(1, QStringLiteral("old"))), !row.deleted);
        // A folder that is kept must be whole, hence the look at the deepest file and not just at
        // the folder.
        if (!row.deleted) {
            EXPECT_EQ(contents(pathOn(1, QStringLiteral("old/a/b/c.txt"))).left(1), "c");
            EXPECT_EQ(eventsByItem().value(QStringLiteral("old")), QList<int>{event::kConflict});
        } else {
            EXPECT_TRUE(eventsByItem().value(QStringLiteral("old")).isEmpty());
        }
    }
}

// Root 1 has lost its file by the time of the run, and root 2 must still be cleared. The item gets
// a single event for the root that failed.
TEST_F(ItemRunningScanChanges, ADeleteWhoseTargetVanishedReportsThatRootAndStillTriesTheOthers) {
    makeRoots(3);
    write(1, QStringLiteral("gone.txt"), "1");
    write(2, QStringLiteral("gone.txt"), "2");
    Item& item = add(*top, QStringLiteral("gone.txt"), ItemAction::Delete, 0);
    const QDateTime remembered = QDateTime::fromSecsSinceEpoch(1600000000);
    // Set beforehand to show that the date survives: it is dropped only when the deletion worked
    // on every root that had the file.
    item.catalogNode().setModDate(remembered);
    scanDone();
    QFile::remove(pathOn(1, QStringLiteral("gone.txt")));

    EXPECT_TRUE(run(*top));

    EXPECT_FALSE(QFileInfo::exists(pathOn(2, QStringLiteral("gone.txt"))));
    EXPECT_EQ(eventsByItem().value(QStringLiteral("gone.txt")),
              QList<int>{event::kCouldntAccessItem});
    EXPECT_EQ(catalogDate(QStringLiteral("gone.txt")), remembered);
}

// Both files must stay as they are, even though root 0 is set as the winner.
TEST_F(ItemRunningScanChanges, AConflictLogsItsReasonAndChangesNothingOnDisk) {
    makeRoots(2);
    write(0, QStringLiteral("c.txt"), "mine");
    write(1, QStringLiteral("c.txt"), "theirs");
    Item& item = add(*top, QStringLiteral("c.txt"), ItemAction::Conflict, 0);
    // add has set the action without a reason, so it is set again here with a reason code and a
    // record of details.
    item.setAction(int32_t(ItemAction::Conflict), 3,
                   {{QStringLiteral("Paths"), QStringLiteral("x")}});
    scanDone();

    EXPECT_TRUE(run(*top));

    EXPECT_EQ(contents(pathOn(0, QStringLiteral("c.txt"))), "mine");
    EXPECT_EQ(contents(pathOn(1, QStringLiteral("c.txt"))), "theirs");
    // Like a deletion, a conflict has a fixed entry action and names no source root.
    EXPECT_EQ(entryActionOf(QStringLiteral("c.txt")), 4);
    EXPECT_EQ(eventsByItem().value(QStringLiteral("c.txt")), QList<int>{event::kConflict});
}

} // namespace
