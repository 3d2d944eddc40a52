/*
 * Previews small trees of real files and checks the items, actions, reasons and objects the scan
 * gives them. A test lays out its folders, calls preview() and then looks items up by their path
 * below the top. Two tests scan a previewed folder once more with a handler that sees each child,
 * and one lets the script run to the end. Where decisions about items left alone matter, the
 * process is made interactive before the preview. Tests that preview repeatedly cancel the script
 * and accept the request before the next round.
 */
#include "ScanFixture.h"

#include "core/codes/Reasons.h"
#include "core/model/Rule.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RuleCriterion.h"
#include "core/util/UniqueID.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/items/ConcreteItem.h"
#include "engine/scan/ItemScanning.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// The key under which an item's reason details name the rule that decided it; the key is missing
// when no rule did.
const QString kRuleName = QStringLiteral("Rule Name");

class ItemScanningTest : public test::ScanFixture {
protected:
    // An action rule at the end of the settings' list: a name criterion of that relation.
    void addNameRule(const QString& name, ItemAction action, int relation, const QString& text) {
        auto* criterion = insert<model::RuleCriterion>("FileNameRuleCriterion");
        criterion->setValue(u"rel", relation);
        criterion->setValue(u"text", text);
        auto* rule = insert<model::Rule>("Rule");
        rule->setValue(u"name", name);
        rule->setValue(u"action", int(action));
        rule->setValue(u"enabled", true);
        rule->setToOne(u"decisionTree", criterion);
        // The count is read before the rule is added, so the first rule gets 0, the second 1 and
        // so on: rules apply in the order in which a test adds them.
        rule->setValue(u"order", settings().toManyCount(u"rules"));
        settings().addToMany(u"rules", rule);
    }

    // Holds plain values rather than a reference to the item, because children scanned for a run
    // are dropped again and a test compares their decisions afterwards. The winner is the index of
    // the root whose copy is the source.
    struct Decision {
        int32_t action;
        int32_t reason;
        uint8_t winner;
    };
    static Decision decisionOf(const Item& item) {
        return {item.action(), item.reasonCode(), item.masterCopyIdx()};
    }
};

} // namespace

TEST_F(ItemScanningTest, RulesDecideFirstAndARuleWithActionNothingLeavesTheDefaultChoice) {
    // An application's preview keeps every decision, those of what is left alone too.
    engineProcess().interactive = true;
    scriptWithRoots(2);
    for (const char* name : {"notes.tmp", "old.log", "keep.txt"})
        file(QStringLiteral("root0/") + QString::fromLatin1(name));
    addNameRule(QStringLiteral("No temporary files"), ItemAction::Excluded, model::kRelEndsWith,
                QStringLiteral(".tmp"));
    addNameRule(QStringLiteral("Drop logs"), ItemAction::Delete, model::kRelEndsWith,
                QStringLiteral(".log"));
    addNameRule(QStringLiteral("Let the default decide"), ItemAction::Nothing, model::kRelIs,
                QStringLiteral("keep.txt"));
    // This rule matches the same file as the one before it. The earlier rule's action Nothing must
    // end the search, so that this one is not reached and keep.txt is copied as a new item; if the
    // search went on, the file would be deleted.
    addNameRule(QStringLiteral("Would delete keep.txt"), ItemAction::Delete, model::kRelIs,
                QStringLiteral("keep.txt"));
    ASSERT_NE(preview(), nullptr);

    struct Row {
        const char* path;
        ItemAction action;
        int32_t reason;
        const char* rule; // null: no rule decided
    } rows[] = {
        {"notes.tmp", ItemAction::Excluded, reason::kExcludedByRule, "No temporary files"},
        {"old.log", ItemAction::Delete, reason::kExcludedByRule, "Drop logs"},
        {"keep.txt", ItemAction::Copy, reason::kNewItem, nullptr},
    };
    // The reason and the action say different things: old.log is to be deleted, not excluded, yet
    // its reason is kExcludedByRule too, because a rule chose the action.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Item* found = item(QString::fromLatin1(row.path));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->action(), int32_t(row.action));
        EXPECT_EQ(found->reasonCode(), row.reason);
        if (row.rule)
            EXPECT_EQ(found->reasonDetails().value(kRuleName).toString(),
                      QString::fromLatin1(row.rule));
        else
            EXPECT_FALSE(found->reasonDetails().contains(kRuleName));
    }
}

TEST_F(ItemScanningTest, AForcedSourceCopiesOrDeletesEverythingButExcludedItems) {
    scriptWithRoots(2);
    file(QStringLiteral("root0/F/kept.txt"));
    file(QStringLiteral("root1/F/kept.txt"));
    file(QStringLiteral("root0/F/new.txt"));
    file(QStringLiteral("root1/F/gone.txt"));
    file(QStringLiteral("root0/F/skip.tmp"));
    file(QStringLiteral("root1/F/Sub/deep.txt"));
    addNameRule(QStringLiteral("No temporary files"), ItemAction::Excluded, model::kRelEndsWith,
                QStringLiteral(".tmp"));
    ASSERT_NE(preview(), nullptr);
    Item* folder = item(QStringLiteral("F"));
    ASSERT_NE(folder, nullptr);
    // Counted before the second scan, so that the check at the end can show that no child from
    // that scan stayed in the folder.
    const std::size_t keptChildren = folder->children().size();

    // What a run that copies the folder from root 0 sees of each child as it is scanned.
    QMap<QString, Decision> seen;
    // The handler only notes each decision and runs nothing, so the files on disk stay as they
    // were laid out. The decision has to be taken here, while the child still exists.
    script->scanning()->setRunItem([&](Item& child, std::unique_ptr<Item>*) {
        seen.insert(child.subpath(), decisionOf(child));
        return true;
    });
    EXPECT_TRUE(script->scanning()->scanChildrenWithAlsoRun(*folder, true, 0));

    // The value 3 is expected for files that root 0 holds, whether or not root 1 has them too, 2
    // for what stands only on root 1, and 1 for the file the rule excludes. The forced source thus
    // doesn't override the exclusion. F/Sub/deep.txt has no row, which is how the test shows that
    // the deleted folder was not entered.
    const QMap<QString, Decision> expected = {
        {QStringLiteral("F/gone.txt"), {2, reason::kForcedByParent, 0}},
        {QStringLiteral("F/kept.txt"), {3, reason::kForcedByParent, 0}},
        {QStringLiteral("F/new.txt"), {3, reason::kForcedByParent, 0}},
        {QStringLiteral("F/skip.tmp"), {1, reason::kExcludedByRule, 0}},
        // A folder only on the other root goes; its children are not looked at.
        {QStringLiteral("F/Sub"), {2, reason::kForcedByParent, 0}},
    };
    // The keys must be equal before the loop: operator[] on a QMap inserts a default entry for a
    // missing key, which would turn a child that was never scanned into a confusing mismatch.
    // Since a QMap sorts its keys, the order of the scan is not checked.
    ASSERT_EQ(seen.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(seen[it.key()].action, it->action);
        EXPECT_EQ(seen[it.key()].reason, it->reason);
        // A winner is compared only for copies; the 0 in the other rows is not checked.
        if (it->action == 3) {
            EXPECT_EQ(seen[it.key()].winner, it->winner);
        }
    }
    // Scanned, run and dropped: the folder keeps only what the preview gave it.
    EXPECT_EQ(folder->children().size(), keptChildren);
}

TEST_F(ItemScanningTest, AFillOfFoldersJustMadeLooksOnlyInTheSource) {
    scriptWithRoots(2);
    file(QStringLiteral("root0/F/kept.txt"));
    file(QStringLiteral("root1/F/kept.txt"));
    file(QStringLiteral("root0/F/new.txt"));
    file(QStringLiteral("root1/F/appeared.txt"));
    ASSERT_NE(preview(), nullptr);
    Item* folder = item(QStringLiteral("F"));
    ASSERT_NE(folder, nullptr);

    // Whatever stands in the folder on root 1 came after the run made it: it is no item, and
    // the copy that would take a taken name is refused there.
    QMap<QString, std::pair<Decision, bool>> seen;
    // Whether the child has an object on root 1 must be asked inside the handler too, as the child
    // is gone once the scan has moved on.
    script->scanning()->setRunItem([&](Item& child, std::unique_ptr<Item>*) {
        seen.insert(child.subpath(), {decisionOf(child), child.concreteItem(1) != nullptr});
        return true;
    });
    // The last argument makes the difference. Without it, a file that stands only on root 1
    // becomes an item to delete, like gone.txt in the test before; with it, appeared.txt must not
    // show up at all, and kept.txt must look as if root 1 didn't have it.
    EXPECT_TRUE(script->scanning()->scanChildrenWithAlsoRun(*folder, true, 0, true));

    ASSERT_EQ(seen.keys(),
              QStringList({QStringLiteral("F/kept.txt"), QStringLiteral("F/new.txt")}));
    // Iterating over a QMap yields its values, not key and value pairs, so the two names bind to
    // the parts of the stored pair.
    for (const auto& [decision, onRoot1] : seen) {
        EXPECT_EQ(decision.action, int32_t(ItemAction::Copy));
        EXPECT_EQ(decision.reason, reason::kForcedByParent);
        EXPECT_EQ(decision.winner, 0);
        EXPECT_FALSE(onRoot1);
    }
}

TEST_F(ItemScanningTest, StatisticsAreComputedOnlyWhenAnApplicationIsAttached) {
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "not interactive");
        engineProcess().interactive = interactive;
        test::TempDir folders;
        folders.writeFile(QStringLiteral("a/big.bin"), QByteArray(100, 'b'));
        folders.writeFile(QStringLiteral("b/small.bin"), QByteArray(40, 's'));
        folders.writeFile(QStringLiteral("a/F/inner.bin"), QByteArray(10, 'i'));
        folders.makeFolder(QStringLiteral("b/F"));
        scriptOverFolders(
            {folders.filePath(QStringLiteral("a")), folders.filePath(QStringLiteral("b"))});
        Item* top = preview();
        ASSERT_NE(top, nullptr);

        // Root a lacks small.bin, 40 bytes. Root b lacks big.bin and F/inner.bin, 100 + 10 = 110
        // bytes. Together 150 bytes are to be moved, in three copies, with F as the one folder
        // present on both roots and 10 bytes below it.
        const int64_t toA = interactive ? 40 : 0;
        const int64_t toB = interactive ? 110 : 0;
        EXPECT_EQ(top->rootSizeDeltaForIndex(0), toA);
        EXPECT_EQ(top->rootSizeDeltaForIndex(1), toB);
        EXPECT_EQ(top->bytesToBeMoved(), uint64_t(toA + toB));
        EXPECT_EQ(top->countForAction(int32_t(ItemAction::Copy)), interactive ? 3u : 0u);
        EXPECT_EQ(top->countForAction(int32_t(ItemAction::Directory)), interactive ? 1u : 0u);
        EXPECT_EQ(item(QStringLiteral("F"))->bytesToBeMoved(), interactive ? 10u : 0u);
        EXPECT_EQ(script->bytesTotal(), uint64_t(toA + toB));
        // Closes this preview before the next pass builds a script over other folders.
        script->cancel();
        script->runControl().acceptRequest();
    }
}

TEST_F(ItemScanningTest, LeftoversOfAnInterruptedRunAreNoItemsAndAreKeptForTheRun) {
    scriptWithRoots(2);
    // Both names carry a fresh unique ID, which is what makes them the engine's own forms. The
    // look-alikes further down have the same suffix or prefix but a plain word in place of the ID.
    const std::string temporary = newUniqueID().toStdString() + ".tmpvorncopy";
    const std::string setAside = ".DeleteMe-" + newUniqueID().toStdString();
    file(QStringLiteral("root0/F/") + QString::fromStdString(temporary));
    file(QStringLiteral("root1/") + QString::fromStdString(setAside));
    file(QStringLiteral("root0/F/report.txt"));
    // F has to exist on both roots. A folder found only on root 0 would be previewed as one copy,
    // with no items below it, and F/report.txt would be missing from the paths.
    dir.makeFolder(QStringLiteral("root1/F"));
    // Only the engine's exact forms are its own: the user's look-alikes are items.
    file(QStringLiteral("root0/notes.tmpvorncopy"));
    file(QStringLiteral("root1/.DeleteMe-later"));
    ASSERT_NE(preview(), nullptr);

    EXPECT_EQ(paths(), (QStringList{".DeleteMe-later", "F", "F/report.txt", "notes.tmpvorncopy"}));
    const std::vector<ScanLeftover>& leftovers = script->scanning()->leftovers();
    ASSERT_EQ(leftovers.size(), 2u);
    // The top folder's leftover comes first, before the one found in F, although it lies on the
    // second root. An empty folder path stands for the top itself.
    EXPECT_EQ(leftovers[0].folder, QByteArray());
    EXPECT_EQ(leftovers[0].root, 1);
    EXPECT_EQ(leftovers[0].name, setAside);
    EXPECT_EQ(leftovers[0].kind, LeftoverKind::SetAside);
    EXPECT_EQ(leftovers[1].folder, QByteArray("F"));
    EXPECT_EQ(leftovers[1].root, 0);
    EXPECT_EQ(leftovers[1].name, temporary);
    EXPECT_EQ(leftovers[1].kind, LeftoverKind::TemporaryCopy);
}

TEST_F(ItemScanningTest, ANameThatIsNoValidTextIsScannedUnderItsOwnBytes) {
    scriptWithRoots(2);
    // The path is put together as bytes, because a lone 0xE9 is not valid UTF-8 and would not
    // survive a round trip through a QString. For the same reason the file is made with open() and
    // not with the fixture's helper.
    const QByteArray latin1 =
        QFile::encodeName(dir.filePath(QStringLiteral("root0/"))) + "caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "menu", 4), 4);
    ::close(fd);
    // Beside it, the same name as valid text is another name.
    file(QStringLiteral("root1/caf\u00e9.txt"));
    ASSERT_NE(preview(), nullptr);

    const auto& children = script->previewRoot()->children();
    ASSERT_EQ(children.size(), 2u);
    std::vector<std::string_view> names;
    for (const auto& child : children)
        names.push_back(child->nativeName());
    // The names are compared as bytes: one holds the single byte E9, the other the pair C3 A9.
    // Shown as text they could be mistaken for each other, and merging them would leave one child
    // instead of two.
    EXPECT_NE(std::find(names.begin(), names.end(), std::string_view("caf\xe9.txt")), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), std::string_view("caf\xc3\xa9.txt")),
              names.end());
    for (const auto& child : children) {
        SCOPED_TRACE(child->nativeName());
        EXPECT_EQ(child->action(), int32_t(ItemAction::Copy));
        // Each name stands on one root only, so its source must be a root where it has an object,
        // and that object's path must end in exactly the bytes of the item's name.
        const int source = child->masterCopyIdx();
        ASSERT_NE(child->concreteItem(source), nullptr);
        EXPECT_TRUE(child->concreteItem(source)->nativePath().ends_with(child->nativeName()));
    }
}

TEST_F(ItemScanningTest, TheRunningScriptsOwnFilesAreNeverItems) {
    test::TempDir other;
    // The store lives in the temporary folder, which is the first root here.
    dir.makeFolder(QStringLiteral("Runs"));
    dir.makeFolder(QStringLiteral("Catalogs"));
    file(QStringLiteral("Vorn6Pro.vorndata-journal"));
    file(QStringLiteral("mine.txt"));
    // The same names elsewhere are the user's.
    other.writeFile(QStringLiteral("Sub/Runs/r.txt"), "r");
    // Made on this root as well, so that Sub and Sub/Runs are folders on both sides and the scan
    // goes down to r.txt instead of showing Sub as one copy.
    dir.makeFolder(QStringLiteral("Sub/Runs"));
    // The temporary folder itself is a root here, not folders below it, so the store's own files
    // lie directly in the root's top folder.
    scriptOverFolders({dir.path(), other.path()});
    ASSERT_NE(preview(), nullptr);
    // The order ignores case: by bytes, "Sub" would come before "mine.txt".
    EXPECT_EQ(paths(), (QStringList{"mine.txt", "Sub", "Sub/Runs", "Sub/Runs/r.txt"}));
}

// The root is itself the folder in question, so its whole listing is kept or dropped. Both parts
// of the path must match as whole names: MyLibrary fails on the first part and Caches2 on the
// second, and in both cases cache.db is listed.
TEST_F(ItemScanningTest, CacheAndLogFoldersOfALibraryListNothing) {
    struct Case {
        const char* root;
        bool listed;
    } cases[] = {
        {"home/Library/Caches", false},
        {"home/Library/Logs", false},
        {"home/MyLibrary/Caches", true},
        {"home/Library/Caches2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        test::TempDir folders;
        folders.writeFile(QString::fromLatin1(c.root) + QStringLiteral("/cache.db"), "c");
        folders.makeFolder(QStringLiteral("other"));
        scriptOverFolders({folders.filePath(QString::fromLatin1(c.root)),
                           folders.filePath(QStringLiteral("other"))});
        ASSERT_NE(preview(), nullptr);
        EXPECT_EQ(paths(), c.listed ? QStringList{"cache.db"} : QStringList{});
        script->cancel();
        script->runControl().acceptRequest();
    }
}

// The preview has no items below New, so whatever reaches root 1 was found by the run's own scan.
// That has to cover a plain file, a file one folder deeper and a name that is not valid text,
// while a leftover in the same folder is passed over.
TEST_F(ItemScanningTest, ARunFillsANewFolderByScanningItsChildrenOneAtATime) {
    scriptWithRoots(2);
    file(QStringLiteral("root0/New/a.txt"), "alpha");
    file(QStringLiteral("root0/New/Sub/b.txt"), "beta");
    const std::string temporary = newUniqueID().toStdString() + ".tmpvorncopy";
    file(QStringLiteral("root0/New/") + QString::fromStdString(temporary));
    const QByteArray latin1 =
        QFile::encodeName(dir.filePath(QStringLiteral("root0/New/"))) + "caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_NE(preview(), nullptr);
    // The preview shows the new folder as one copy.
    EXPECT_EQ(paths(), QStringList{"New"});

    script->run();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCompleted);
    const QString copy = dir.filePath(QStringLiteral("root1/New/"));
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral("a.txt")));
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral("Sub/b.txt")));
    // The copy is looked up by its bytes with lstat, since a QString can't spell this name.
    struct stat st;
    EXPECT_EQ(::lstat((QFile::encodeName(copy) + "caf\xe9.txt").constData(), &st), 0);
    // An interrupted run's leftover stays where it was and goes nowhere else.
    EXPECT_FALSE(QFile::exists(copy + QString::fromStdString(temporary)));
}

TEST_F(ItemScanningTest, ManyChildrenLookedUpOnEveryRootAtOnceEachKeepTheirOwnObjects) {
    // More children than one look-ahead batch, on three roots: each name only on one root or on
    // all, and a folder among them whose own children are looked up while the rest of its
    // parent's are. An application's preview keeps every object.
    engineProcess().interactive = true;
    scriptWithRoots(3);
    const int count = 300;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        // The number's remainder by 4 decides where a file lies: file-005 gives 1 and is only on
        // root 1, file-007 gives 3 and is on all three roots. The checks work this out again from
        // the name alone.
        const QString name = QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        expected << name;
        for (int root = 0; root < 3; ++root)
            if (i % 4 == root || i % 4 == 3) file(QStringLiteral("root%1/Many/").arg(root) + name);
    }
    for (int i = 0; i < 100; ++i)
        for (int root = 0; root < 3; ++root)
            file(QStringLiteral("root%1/Many/file-150.d/inner-%2")
                     .arg(root)
                     .arg(i, 3, 10, QChar('0')));
    ASSERT_NE(preview(), nullptr);

    const Item* many = item(QStringLiteral("Many"));
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->children().size(), std::size_t(count + 1));
    for (const auto& child : many->children()) {
        SCOPED_TRACE(child->nativeName());
        const bool folder = child->nativeName() == "file-150.d";
        // For file-007.txt the three characters from position 5 give 7. The folder lies on every
        // root, so it is given 3, the remainder that stands for all roots, and passes through the
        // same checks as the files.
        const int i = folder ? 3 : child->displayName().mid(5, 3).toInt();
        for (int root = 0; root < 3; ++root) {
            const ConcreteItem* object = child->concreteItem(root);
            ASSERT_EQ(object != nullptr, i % 4 == root || i % 4 == 3) << "root " << root;
            if (object) {
                EXPECT_TRUE(
                    object->nativePath().ends_with("/Many/" + std::string(child->nativeName())));
            }
        }
        if (folder) {
            EXPECT_EQ(child->action(), int32_t(ItemAction::Directory));
            ASSERT_EQ(child->children().size(), 100u);
            for (const auto& inner : child->children())
                EXPECT_TRUE(inner->concreteItem(2)->nativePath().ends_with(
                    "/file-150.d/" + std::string(inner->nativeName())));
        } else if (i % 4 == 3) {
            EXPECT_EQ(decisionOf(*child).action, int32_t(ItemAction::Nothing));
        } else {
            EXPECT_EQ(decisionOf(*child).action, int32_t(ItemAction::Copy));
            // A file whose remainder is not 3 exists on a single root, which must then be the
            // source.
            EXPECT_EQ(decisionOf(*child).winner, i % 4);
        }
    }
}

TEST_F(ItemScanningTest, FoldersLookedInOneAfterAnotherGiveEveryObjectWhatItsOwnFileShowed) {
    // The lookups' snapshots serve one folder after another, and what objects drop serves the
    // objects made next: each object must show its own file, never one seen before it. Each
    // file here has a size of its own, and the second root's copies are newer, so that the
    // items keep their objects for the run.
    scriptWithRoots(2);
    // No two files share a size: within a folder the sizes run from 1 to 80 above the folder's
    // base, and the bases lie 100 apart. For example, file 39 of folder 1 on root 1 has 1 + 100 +
    // 78 + 1 = 180 bytes, while folder 2 starts at 201.
    const auto sizeOf = [](int folder, int i, int root) { return 1 + folder * 100 + i * 2 + root; };
    for (int folder = 0; folder < 3; ++folder)
        for (int i = 0; i < 40; ++i)
            for (int root = 0; root < 2; ++root)
                file(QStringLiteral("root%1/Folder-%2/file-%3")
                         .arg(root)
                         .arg(folder)
                         .arg(i, 2, 10, QLatin1Char('0')),
                     QByteArray(sizeOf(folder, i, root), 'x'), kNoon().addSecs(3600 * root));
    ASSERT_NE(preview(), nullptr);

    for (int folder = 0; folder < 3; ++folder) {
        const Item* scanned = item(QStringLiteral("Folder-%1").arg(folder));
        ASSERT_NE(scanned, nullptr);
        ASSERT_EQ(scanned->children().size(), 40u);
        for (int i = 0; i < 40; ++i) {
            // The index can stand for the file's number because the names are padded to two
            // digits, so that their sorted order is the numeric one.
            const Item& child = *scanned->children()[std::size_t(i)];
            EXPECT_TRUE(child.needsToRun());
            for (int root = 0; root < 2; ++root) {
                ASSERT_NE(child.concreteItem(root), nullptr);
                SCOPED_TRACE(child.concreteItem(root)->nativePath());
                struct stat st;
                ASSERT_EQ(::lstat(child.concreteItem(root)->nativePath().c_str(), &st), 0);
                // The file at the object's own path is looked up afresh, so an inode left over
                // from another file shows at once. The size is held against the formula instead,
                // which also ties the object to the right folder, number and root.
                EXPECT_EQ(child.concreteItem(root)->inode(), st.st_ino);
                EXPECT_EQ(child.concreteItem(root)->seenState().size,
                          uint64_t(sizeOf(folder, i, root)));
            }
        }
    }
}

TEST_F(ItemScanningTest, ChildrenFarBeyondWhatIsLookedUpAheadKeepTheirOwnObjects) {
    // A folder of several look-ahead windows: the lookups stop at a window's end and start
    // again as the scan moves on, and make way in the middle for a child folder's own. An
    // application's preview keeps every object.
    engineProcess().interactive = true;
    scriptWithRoots(2);
    const int count = 2600;
    // 1502 leaves 2 when divided by 3, so by the rule below it lies on both roots. A number with
    // another remainder would make a folder on one root only, shown as one copy without children.
    const int folderAt = 1502; // on both roots
    const auto name = [](int i) {
        return QStringLiteral("f-%1").arg(i, 4, 10, QLatin1Char('0')) +
               (i == folderAt ? QStringLiteral(".d") : QString());
    };
    // Name i: on root 0 only (i % 3 == 0), on root 1 only (1), on both (2).
    const auto onRoot = [](int i, int root) { return i % 3 == 2 || i % 3 == root; };
    for (int i = 0; i < count; ++i)
        for (int root = 0; root < 2; ++root)
            if (onRoot(i, root)) {
                const QString path = QStringLiteral("root%1/Big/").arg(root) + name(i);
                if (i == folderAt) {
                    for (int inner = 0; inner < 40; ++inner)
                        file(path + QStringLiteral("/in-%1").arg(inner, 2, 10, QLatin1Char('0')));
                } else {
                    file(path);
                }
            }
    ASSERT_NE(preview(), nullptr);

    const Item* big = item(QStringLiteral("Big"));
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->children().size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Item& child = *big->children()[std::size_t(i)];
        // Four padded digits keep the sorted order numeric, and the folder's suffix doesn't move
        // it from its place. A child missing or swapped would shift the ones after it, so the test
        // stops at the first mismatch rather than report thousands.
        ASSERT_EQ(child.displayName(), name(i));
        for (int root = 0; root < 2; ++root) {
            const ConcreteItem* object = child.concreteItem(root);
            ASSERT_EQ(object != nullptr, onRoot(i, root)) << name(i).toStdString() << " " << root;
            if (object) {
                ASSERT_TRUE(
                    object->nativePath().ends_with("/Big/" + std::string(child.nativeName())));
            }
        }
    }
    const Item& folder = *big->children()[std::size_t(folderAt)];
    EXPECT_EQ(folder.action(), int32_t(ItemAction::Directory));
    ASSERT_EQ(folder.children().size(), 40u);
    for (const auto& inner : folder.children())
        for (int root = 0; root < 2; ++root)
            EXPECT_TRUE(inner->concreteItem(root)->nativePath().ends_with(
                "/" + name(folderAt).toStdString() + "/" + std::string(inner->nativeName())));
}

TEST_F(ItemScanningTest, FoldersListedWhileTheChildrenBeforeThemAreDecidedEachHoldTheirOwnNames) {
    // Enough children that they are looked up ahead, most of them folders listed ahead of the
    // scan: each with names of its own on each root, one whose own child folders are listed
    // ahead in turn, one that is a folder on one root and a file on the other, one on one root
    // only. Every folder must show the names its own listings hold, never another's.
    engineProcess().interactive = true;
    scriptWithRoots(2);
    const auto folder = [](int k) { return QStringLiteral("d-%1").arg(k, 2, 10, QLatin1Char('0')); };
    for (int k = 0; k < 10; ++k)
        for (int root = 0; root < 2; ++root) {
            const QString path = QStringLiteral("root%1/Many/").arg(root) + folder(k);
            file(path + QStringLiteral("/both"));
            // The name tells both its root and its folder: r1-of-3 belongs in d-03 on root 1 and
            // nowhere else. A listing handed to the wrong folder or root therefore shows up as a
            // wrong name or path.
            file(path + QStringLiteral("/r%1-of-%2").arg(root).arg(k));
        }
    // The second argument fills both places marked %2, so each inner folder n-4 holds just in-4.
    // With these nine folders d-03 has twelve children, the other numbered folders three.
    for (int j = 0; j < 9; ++j)
        for (int root = 0; root < 2; ++root)
            file(QStringLiteral("root%1/Many/d-03/n-%2/in-%2").arg(root).arg(j));
    file(QStringLiteral("root0/Many/e-mixed/inside"));
    file(QStringLiteral("root1/Many/e-mixed"));
    file(QStringLiteral("root1/Many/f-one/only"));
    file(QStringLiteral("root0/Many/z-file"));
    file(QStringLiteral("root1/Many/z-file"));
    ASSERT_NE(preview(), nullptr);

    const auto childNames = [](const Item& parent) {
        QStringList names;
        for (const auto& child : parent.children())
            names << child->displayName();
        return names;
    };
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(folder(k).toStdString());
        const Item* listed = item(QStringLiteral("Many/") + folder(k));
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->action(), int32_t(ItemAction::Directory));
        QStringList expected{QStringLiteral("both"), QStringLiteral("r0-of-%1").arg(k),
                             QStringLiteral("r1-of-%1").arg(k)};
        if (k == 3)
            for (int j = 0; j < 9; ++j)
                expected << QStringLiteral("n-%1").arg(j);
        // Sorted without regard to case to match the order of the children; for d-03 this moves
        // the n- folders between "both" and the r names.
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(childNames(*listed), expected);
        for (const auto& child : listed->children())
            for (int root = 0; root < 2; ++root) {
                const ConcreteItem* object = child->concreteItem(root);
                // The r names exist on one root only, so a missing object on the other is expected
                // here.
                if (!object) continue;
                EXPECT_TRUE(object->nativePath().ends_with(
                    "/" + folder(k).toStdString() + "/" + std::string(child->nativeName())));
            }
    }
    for (int j = 0; j < 9; ++j) {
        const Item* inner = item(QStringLiteral("Many/d-03/n-%1").arg(j));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(childNames(*inner), QStringList{QStringLiteral("in-%1").arg(j)});
    }
    const Item* mixed = item(QStringLiteral("Many/e-mixed"));
    ASSERT_NE(mixed, nullptr);
    // A folder on root 0 and a file on root 1 can't be matched, so the item is an error. It must
    // also have no children, although root 0's folder does hold a file.
    EXPECT_EQ(mixed->action(), int32_t(ItemAction::Error));
    EXPECT_TRUE(mixed->children().empty());
    const Item* one = item(QStringLiteral("Many/f-one"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->concreteItem(0), nullptr);
    ASSERT_NE(one->concreteItem(1), nullptr);
}

TEST_F(ItemScanningTest, TheCatalogIsWrittenAgainOnlyWhenAScanChangedIt) {
    scriptWithRoots(2);
    file(QStringLiteral("root0/same.txt"));
    file(QStringLiteral("root1/same.txt"));
    // The path is fetched once and stays the same through all three previews; only the file behind
    // it may be replaced.
    const QString path = script->catalogStoragePath().value();
    // Each write is a new file renamed over the old one.
    const auto inode = [&path] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_ino;
    };
    ASSERT_NE(preview(), nullptr);
    script->cancel();
    script->runControl().acceptRequest();
    const ino_t written = inode();

    // The same dates and names again: nothing to write.
    ASSERT_NE(preview(), nullptr);
    script->cancel();
    script->runControl().acceptRequest();
    EXPECT_EQ(inode(), written);

    // A name gone from both roots and one added: both reach the file.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("root0/same.txt"))));
    // The name has to go from both roots. Left on one of them, same.txt would still be found by
    // the scan, and the last check could not expect it to be missing from the catalog.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("root1/same.txt"))));
    file(QStringLiteral("root0/new.txt"));
    file(QStringLiteral("root1/new.txt"));
    ASSERT_NE(preview(), nullptr);
    script->cancel();
    script->runControl().acceptRequest();
    // While a new catalog is written the old one still exists, so the two can't share an inode,
    // and a changed number proves the write.
    EXPECT_NE(inode(), written);
    const engine::LoadedCatalog saved = engine::loadCatalogFile(path);
    // children() returns a pointer that may be null, so it is checked before the lookups go
    // through it.
    ASSERT_NE(saved.root->children(), nullptr);
    EXPECT_TRUE(saved.root->children()->contains(QStringLiteral("new.txt")));
    EXPECT_FALSE(saved.root->children()->contains(QStringLiteral("same.txt")));
}
