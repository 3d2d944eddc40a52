/*
 * Tests what chooseDefaultAction decides for a folder that was on both roots at the last run and
 * is now missing from root 0. Each test builds real objects on root 1, gives the catalog its
 * memory of them, and passes in the facts of both copies. If nothing below is new or changed
 * against that memory, the folder is deleted as a whole; otherwise it stays as a Directory and its
 * children are decided separately. Later tests replace the walk through the folder with a function
 * of their own, let it fail, or use a file name that isn't valid text.
 */
#include "ChoiceFixture.h"

#include "core/catalog/CatalogNode.h"
#include "core/codes/Reasons.h"
#include "core/util/NameBytes.h"
#include "engine/items/ItemChoice.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::at;
using vorn::test::ChoiceFixture;
using vorn::test::setModDate;

namespace {

// An object below the folder on the root that kept it: 'f' file, 'd' folder, 'p' package
// folder (by its name), 'l' link; its
// date, and the date the catalog remembers for it (null: the catalog doesn't know it).
struct Below {
    // Relative to the folder, with names separated by slashes. A parent has to be listed before
    // what it holds, because makeBelow creates the objects in this order.
    const char* path;
    char kind;
    const char* date;
    const char* known;
};

struct DeletionRow {
    const char* what;
    std::vector<Below> below;
    bool synchronizeDeletions = true;
    ItemAction action = ItemAction::Nothing;
    int32_t reason = 0;
};

using A = ItemAction;
namespace r = vorn::reason;

// "F" was on both roots at the last run; root 0 has lost it since.
const std::vector<DeletionRow> kDeletionRows = {
    {.what = "nothing new below: deleted as a whole",
     .below = {{"a.txt", 'f', "09:00:00", "09:00:00"},
               {"sub", 'd', "11:00:00", "09:00:00"},
               {"sub/b.txt", 'f', "09:00:00", "09:00:00"}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "an empty folder: deleted",
     .below = {},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "a file added since: kept as a folder",
     .below = {{"a.txt", 'f', "09:00:00", "09:00:00"}, {"new.txt", 'f', "11:00:00", nullptr}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "a file changed since: kept as a folder",
     .below = {{"a.txt", 'f', "11:00:00", "09:00:00"}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "a change within the tolerance is none",
     .below = {{"a.txt", 'f', "09:00:04", "09:00:00"}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "a file older than remembered is no change",
     .below = {{"a.txt", 'f', "08:00:00", "09:00:00"}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "a file added deep down: kept",
     .below = {{"sub", 'd', "09:00:00", "09:00:00"},
               {"sub/deeper", 'd', "09:00:00", "09:00:00"},
               {"sub/deeper/new.txt", 'f', "08:00:00", nullptr}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "an empty folder added: kept",
     .below = {{"empty", 'd', "11:00:00", nullptr}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "a link added: kept",
     .below = {{"link", 'l', "11:00:00", nullptr}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "a known link with a later date is no change",
     .below = {{"link", 'l', "11:00:00", "09:00:00"}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "a known package is one object: what it holds is not looked at",
     .below = {{"Doc.pages", 'p', "09:00:00", "09:00:00"},
               {"Doc.pages/index.xml", 'f', "09:00:00", nullptr}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "a package whose content changed since: kept",
     .below = {{"Doc.pages", 'p', "09:00:00", "09:00:00"},
               {"Doc.pages/index.xml", 'f', "11:00:00", nullptr}},
     .action = A::Directory,
     .reason = r::kDirectoryExists},
    {.what = "only a new .DS_Store: deleted",
     .below = {{".DS_Store", 'f', "11:00:00", nullptr}},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun},
    {.what = "deletions not carried over: the only folder left is copied back",
     .below = {{"a.txt", 'f', "09:00:00", "09:00:00"}},
     .synchronizeDeletions = false,
     .action = A::Copy,
     .reason = r::kNewItem},
};

// GoogleTest finds this overload by the type of its argument and prints the row's description
// instead of its raw bytes.
void PrintTo(const DeletionRow& row, std::ostream* out) {
    *out << row.what;
}

// Makes the objects below the folder on root 1 with their dates (folders last, since filling a
// folder changes its date) and the catalog's memory of them.
void makeBelow(ChoiceFixture& roots, Item& folder, const std::vector<Below>& below) {
    for (const Below& object : below) {
        const QString path = roots.pathOn(1, folder.subpath() + "/" + object.path);
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. Only names and dates matter to these tests.
        if (object.kind == 'f') QFile(path).open(QIODevice::WriteOnly);
        if (object.kind == 'd' || object.kind == 'p') QDir().mkpath(path);
        // The target "somewhere" doesn't exist; setModDate still works on the link because it
        // doesn't follow it.
        if (object.kind == 'l') QFile::link(QStringLiteral("somewhere"), path);
        // Without a remembered date no catalog node is made at all, which is what makes the object
        // new to the choice.
        if (!object.known) continue;
        CatalogNode* node = &folder.catalogNode();
        // Goes down one node per name: "sub/deeper" leads from the folder's node to "sub" and on
        // to "deeper", and only that last node gets the date.
        for (const QString& name : QString::fromLatin1(object.path).split('/'))
            node = &node->childWithName(name);
        node->setModDate(at(object.known));
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        setModDate(roots.pathOn(1, folder.subpath() + "/" + it->path), at(it->date));
}

class FolderDeletedOnOneRoot : public ::testing::TestWithParam<DeletionRow> {};

TEST_P(FolderDeletedOnOneRoot, IsDeletedOnlyWhenNothingBelowItIsNewOrChanged) {
    const DeletionRow& row = GetParam();
    SCOPED_TRACE(row.what);
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("F"));
    // The folder's facts say 10:00:00, the same as the catalog is told below, so the folder itself
    // counts as unchanged and the result hangs on what lies beneath it. Filling it in makeBelow
    // moves its date on disk, but these facts were fixed before that.
    const auto copies = roots.makeCopies(folder.subpath(), {{"-"}, {"d 10:00:00"}});
    folder.catalogNode().setModDate(at("10:00:00"));
    makeBelow(roots, folder, row.below);

    // walkDescendants stays unset, so the real folder on root 1 is walked. The tolerance keeps its
    // default too, and the row with 09:00:04 against 09:00:00 relies on that covering four
    // seconds.
    ChoiceContext context;
    context.settings.synchronizeDeletions = row.synchronizeDeletions;
    chooseDefaultAction(folder, copies, context);

    EXPECT_EQ(folder.action(), int32_t(row.action));
    EXPECT_EQ(folder.reasonCode(), row.reason);
    // Root 1 is the master in every row, also when the action is Delete, as it holds the only copy
    // there is.
    EXPECT_EQ(folder.masterCopyIdx(), 1);
    EXPECT_TRUE(folder.needsToRun());
    // Kept or not, the catalog is left for the run to update.
    EXPECT_EQ(folder.catalogNode().modDate(), at("10:00:00"));
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderDeletedOnOneRoot, ::testing::ValuesIn(kDeletionRows),
                         [](const ::testing::TestParamInfo<DeletionRow>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // descriptions with their spaces and colons can't serve; the first
                             // row becomes "row0".
                             return "row" + std::to_string(info.index);
                         });

TEST(FolderDeletedOnOneRootChildren, AreDecidedOneByOneByTheOrdinaryRules) {
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("F"));
    folder.catalogNode().setModDate(at("10:00:00"));
    const auto copies = roots.makeCopies(folder.subpath(), {{"-"}, {"d 10:00:00"}});
    // The new and the changed file are what keep the folder; with "kept.txt" alone it would be
    // deleted as a whole and there would be no children to decide.
    makeBelow(roots, folder,
              {{"kept.txt", 'f', "09:00:00", "09:00:00"},
               {"new.txt", 'f', "11:00:00", nullptr},
               {"changed.txt", 'f', "11:00:00", "09:00:00"}});
    ChoiceContext context;
    context.settings.synchronizeDeletions = true;
    chooseDefaultAction(folder, copies, context);
    ASSERT_EQ(folder.action(), int32_t(ItemAction::Directory));

    struct Child {
        const char* name;
        // Goes into sgModAndDeleted. It matters for "changed.txt", changed on one root and deleted
        // on the other: 100 makes that a conflict, 0 copies the file back.
        int modAndDeleted;
        ItemAction action;
        int32_t reason;
    };
    const Child children[] = {
        {"kept.txt", 0, A::Delete, r::kDeletedSinceLastRun},
        {"new.txt", 0, A::Copy, r::kNewItem},
        {"changed.txt", 100, A::Conflict, r::kModifiedAndDeleted},
        {"changed.txt", 0, A::Copy, r::kNewItem},
    };
    for (const Child& expected : children) {
        SCOPED_TRACE(expected.name);
        Item& child = folder.addChild(QString::fromLatin1(expected.name));
        // Filled in by hand because makeBelow has already made the files; makeCopies would write
        // them again and so move their dates. The copy on root 0 gets only a path and thus counts
        // as absent.
        std::vector<CopyFacts> copies(2);
        copies[0].setPath(roots.pathOn(0, child.subpath()));
        copies[1].setPath(roots.pathOn(1, child.subpath()));
        copies[1].exists = true;
        // The date is read back from disk: 09:00:00 for "kept.txt", equal to the catalog's, and
        // 11:00:00 for "changed.txt", two hours past it.
        copies[1].modDate = QFileInfo(copies[1].path()).lastModified().toUTC();
        context.settings.sgModAndDeleted = expected.modAndDeleted;
        chooseDefaultAction(child, copies, context);
        EXPECT_EQ(child.action(), int32_t(expected.action));
        EXPECT_EQ(child.reasonCode(), expected.reason);
        EXPECT_EQ(child.masterCopyIdx(), 1);
    }
    EXPECT_TRUE(folder.needsToRun());
}

TEST(FolderDeletedOnOneRootWalk, AGivenWalkerIsAskedInsteadOfTheRealFolder) {
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("F"));
    folder.catalogNode().setModDate(at("10:00:00"));
    const auto copies = roots.makeCopies(folder.subpath(), {{"-"}, {"d 10:00:00"}});
    QStringList walked;
    ChoiceContext context;
    context.settings.synchronizeDeletions = true;
    // The real folder is empty, which alone would mean Delete. The walker reports a file that is
    // neither on disk nor in the catalog, so a result of Directory proves that its answer was
    // used.
    context.walkDescendants = [&](const CopyFacts& copy, const DescendantVisitor& visit) {
        walked.append(copy.path());
        CopyFacts added;
        added.exists = true;
        added.modDate = at("11:00:00");
        visit({QStringLiteral("only-the-walker-knows.txt")}, added);
        return Status();
    };
    chooseDefaultAction(folder, copies, context);
    // One walk, and only for the copy on root 1; the absent copy is not walked.
    EXPECT_EQ(walked, QStringList{copies[1].path()});
    EXPECT_EQ(folder.action(), int32_t(ItemAction::Directory));
}

TEST(FolderDeletedOnOneRootWalk, AFolderThatCantBeWalkedIsKept) {
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("F"));
    folder.catalogNode().setModDate(at("10:00:00"));
    const auto copies = roots.makeCopies(folder.subpath(), {{"-"}, {"d 10:00:00"}});
    ChoiceContext context;
    context.settings.synchronizeDeletions = true;
    // Without a complete walk there is no proof that nothing below is new, so an error must lead
    // to keeping the folder. The folder is in fact empty, so ignoring the error would end in
    // Delete.
    context.walkDescendants = [](const CopyFacts&, const DescendantVisitor&) -> Status {
        return Error::posix(EACCES, QStringLiteral("3D54BCDF-8BD5-4BC0-A5FD-23F43FF34CFE"));
    };
    chooseDefaultAction(folder, copies, context);
    EXPECT_EQ(folder.action(), int32_t(ItemAction::Directory));
    EXPECT_EQ(folder.reasonCode(), reason::kDirectoryExists);
    EXPECT_TRUE(folder.needsToRun());
}

} // namespace

namespace {

TEST(FolderDeletedOnOneRootWalk, NamesThatAreNoValidTextAreLookedUpByTheStoresRule) {
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("F"));
    folder.catalogNode().setModDate(at("10:00:00"));
    const auto copies = roots.makeCopies(folder.subpath(), {{"-"}, {"d 10:00:00"}});
    // The byte 0xE9 followed by a dot is not valid UTF-8. The file is therefore made with the raw
    // bytes and system calls, as a QString path might not come back as the same bytes.
    const QByteArray name("caf\xe9.txt");
    const QByteArray path = QFile::encodeName(copies[1].path()) + '/' + name;
    // Covers both calls: if open fails it returns -1, and closing that fails as well.
    ASSERT_EQ(::close(::open(path.constData(), O_CREAT | O_WRONLY, 0600)), 0);
    const timespec nine[2] = {{at("09:00:00").toSecsSinceEpoch(), 0},
                              {at("09:00:00").toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), nine, 0), 0);
    // The node is stored under the text that nameBytesToText makes of the bytes. If the walk
    // turned the name into any other text, the lookup would miss, the file would count as new and
    // the folder would be kept instead of deleted.
    folder.catalogNode().childWithName(nameBytesToText(name)).setModDate(at("09:00:00"));

    ChoiceContext context;
    context.settings.synchronizeDeletions = true;
    chooseDefaultAction(folder, copies, context);
    EXPECT_EQ(folder.action(), int32_t(ItemAction::Delete));
}

} // namespace
