/*
 * Exercises the item calls that change a root's files: merging an object into an archive folder,
 * deleting, creating, and the lookups those rest on. Each test lays real files out below the
 * fixture's folder, makes items for them through a root, calls one operation and then reads the
 * disk again to see what became of both sides. The merge tests share an archive folder made before
 * each of them; the others use the plain fixture. Tests that mount a volume are skipped unless run
 * as root.
 */
#include "ConcreteFixture.h"

#include "support/Skip.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// An archive folder ("dst/archive") and objects in the source root to archive into it.
class MergeFixture : public ConcreteFixture {
protected:
    void SetUp() override {
        ConcreteFixture::SetUp();
        dir.makeFolder(QStringLiteral("dst/archive"));
    }
    // Makes a new item on each call, so a merge doesn't start from anything an earlier item kept
    // in memory. The temporary lives until the end of the full expression, long enough for the
    // call made on it.
    std::unique_ptr<engine::ConcreteItem> archive() { return item(destination, "archive"); }
};

} // namespace

TEST_F(MergeFixture, FileTakesTheFirstFreeNumberedName) {
    const struct {
        const char* name;
        QStringList taken;
        const char* stored;
    } cases[] = {
        {"report.pdf", {}, "report.pdf"},
        {"report.pdf", {"report.pdf", "report-1.pdf"}, "report-2.pdf"},
        {"README", {"README"}, "README-1"},
        {".profile", {".profile"}, ".profile-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty archive, so the number it gets depends on its own taken
        // names alone.
        ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("dst/archive"))).removeRecursively());
        dir.makeFolder(QStringLiteral("dst/archive"));
        for (const QString& name : c.taken)
            dir.writeFile(QStringLiteral("dst/archive/") + name, "taken");
        dir.writeFile(QStringLiteral("dst/") + QString::fromLatin1(c.name), "archived");
        auto object = item(destination, c.name);

        const Status merged = archive()->mergeInCItem(*object, c.name);
        ASSERT_TRUE(merged.ok()) << merged.error().toString().toStdString();
        // The taken files hold other text, so this also shows that the object landed under the new
        // name and not over an existing file.
        EXPECT_EQ(contents(QStringLiteral("dst/archive/") + QString::fromLatin1(c.stored)),
                  "archived");
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("dst/") + c.name)));
    }
}

TEST_F(MergeFixture, FolderMergesIntoAFolderOfItsNameAndFailsOntoAFile) {
    dir.writeFile(QStringLiteral("dst/archive/Docs/kept.txt"), "already archived");
    dir.writeFile(QStringLiteral("dst/archive/Docs/a.txt"), "older a");
    dir.writeFile(QStringLiteral("dst/Docs/a.txt"), "newer a");
    dir.writeFile(QStringLiteral("dst/Docs/Sub/b.txt"), "b");
    auto docs = item(destination, "Docs");

    const Status merged = archive()->mergeInCItem(*docs, "Docs");
    ASSERT_TRUE(merged.ok()) << merged.error().toString().toStdString();
    // The lists are compared in order, here that of the bytes: "S" comes before "a", and "-"
    // before ".", so a-1.txt stands before a.txt.
    EXPECT_EQ(names(QStringLiteral("dst/archive/Docs")),
              (QStringList{QStringLiteral("Sub"), QStringLiteral("a-1.txt"),
                           QStringLiteral("a.txt"), QStringLiteral("kept.txt")}));
    EXPECT_EQ(contents(QStringLiteral("dst/archive/Docs/a-1.txt")), "newer a");
    EXPECT_EQ(contents(QStringLiteral("dst/archive/Docs/Sub/b.txt")), "b");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("dst/Docs"))));

    // A file that holds the folder's name makes the merge fail, and the folder to be archived must
    // still have its contents afterwards.
    dir.writeFile(QStringLiteral("dst/archive/Photos"), "a file in the way");
    dir.writeFile(QStringLiteral("dst/Photos/p.jpg"), "p");
    auto photos = item(destination, "Photos");
    EXPECT_FALSE(archive()->mergeInCItem(*photos, "Photos").ok());
    EXPECT_EQ(contents(QStringLiteral("dst/Photos/p.jpg")), "p");
}

// A rename can't cross file systems, so the merge has to copy the object and then delete the
// original. The result must look the same as that of a move within one volume.
TEST_F(MergeFixture, ArchiveOnAnotherFileSystemIsCopiedThenTheOriginalDeleted) {
    VORN_SKIP_UNLESS_ROOT();
    ScopedTmpfs volume(dir.makeFolder(QStringLiteral("other")));
    ASSERT_TRUE(volume.mounted());
    // Made after the mount, so that it lies on the new volume; a folder made before would be
    // hidden beneath it.
    dir.makeFolder(QStringLiteral("other/archive"));
    engine::ConcreteRoot other;
    openRoot(other, QStringLiteral("other"));
    // A file, a folder with what it holds, and a link kept as a link.
    dir.writeFile(QStringLiteral("dst/report.pdf"), "report");
    dir.writeFile(QStringLiteral("dst/Docs/inner.txt"), "inner");
    ASSERT_TRUE(QFile::link(QStringLiteral("report.pdf"), dir.filePath(QStringLiteral("dst/link"))));
    // The order matters for the link: report.pdf has already left dst when the link's turn comes,
    // so a copy that followed the link would find no file to read.
    for (const char* name : {"report.pdf", "Docs", "link"}) {
        SCOPED_TRACE(name);
        auto object = item(destination, name);
        const Status merged = item(other, "archive")->mergeInCItem(*object, name);
        ASSERT_TRUE(merged.ok()) << merged.error().toString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dst/") + name)));
    }
    EXPECT_EQ(contents(QStringLiteral("other/archive/report.pdf")), "report");
    EXPECT_EQ(contents(QStringLiteral("other/archive/Docs/inner.txt")), "inner");
    // symLinkTarget() gives an absolute path, worked out from where the link stands. The link
    // still says just "report.pdf", so in the archive it leads to the archived copy.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("other/archive/link"))).symLinkTarget(),
              dir.filePath(QStringLiteral("other/archive/report.pdf")));
    // An open descriptor on a volume keeps it busy for a plain unmount, so the root is closed
    // while the volume is still in scope.
    other.close();
}

TEST_F(ConcreteFixture, DeletingAFolderStopsAtAVolumeMountedInside) {
    VORN_SKIP_UNLESS_ROOT();
    dir.writeFile(QStringLiteral("dst/tree/file"), "f");
    ScopedTmpfs volume(dir.makeFolder(QStringLiteral("dst/tree/mounted")));
    ASSERT_TRUE(volume.mounted());
    // Written after the mount, so the file is on the inner volume and not in the folder beneath
    // it. The deletion must report failure and leave this file alone.
    dir.writeFile(QStringLiteral("dst/tree/mounted/precious"), "on another volume");

    auto tree = item(destination, "tree");
    EXPECT_FALSE(tree->deleteObject().ok());
    EXPECT_EQ(contents(QStringLiteral("dst/tree/mounted/precious")), "on another volume");
}

TEST_F(ConcreteFixture, LookingUpAMissingChildAnswersNothingAndNoError) {
    dir.writeFile(QStringLiteral("dst/present"), "x");
    auto top = item(destination);
    auto missing = top->concreteChildNamed("absent", false);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(*missing, nullptr);
    auto present = top->concreteChildNamed("present", false);
    ASSERT_TRUE(present.ok());
    ASSERT_NE(*present, nullptr);
    // A name that can't be that of a single child, being empty or holding a slash, is an error,
    // unlike a proper name that isn't there.
    EXPECT_FALSE(top->concreteChildNamed("", false).ok());
    EXPECT_FALSE(top->concreteChildNamed("a/b", false).ok());

    ASSERT_TRUE((*present)->deleteObject().ok());
    EXPECT_TRUE(names(QStringLiteral("dst")).isEmpty());
}

TEST_F(ConcreteFixture, ResolvedLinkIsReadButNeverWrittenThrough) {
    dir.writeFile(QStringLiteral("outside/kept.txt"), "outside");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")),
                            dir.filePath(QStringLiteral("dst/link"))));
    dir.writeFile(QStringLiteral("src/a.txt"), "a");
    auto top = item(destination);

    // With true as the second argument the link is resolved, and the item stands for the folder it
    // leads to.
    auto followed = top->concreteChildNamed("link", true);
    ASSERT_TRUE(followed.ok()) << followed.error().toString().toStdString();
    ASSERT_NE(*followed, nullptr);
    EXPECT_EQ((*followed)->childrenNames().value(), std::vector<std::string>{"kept.txt"});
    auto from = item(source, "a.txt");
    // Creating in the resolved folder, or deleting it, would change files outside the root, so
    // both are refused and the outside folder keeps its one file.
    EXPECT_FALSE((*followed)->createCItem("a.txt", *from, false).ok());
    EXPECT_FALSE((*followed)->deleteObject().ok());
    EXPECT_EQ(names(QStringLiteral("outside")), QStringList{QStringLiteral("kept.txt")});
}

TEST_F(ConcreteFixture, HeldFolderIsReadThroughItsDescriptorButChangedOnlyWhereItStands) {
    dir.writeFile(QStringLiteral("dst/sub/a.txt"), "a");
    dir.writeFile(QStringLiteral("src/b.txt"), "b");
    auto sub = item(destination, "sub");
    ASSERT_TRUE(sub->holdOpen().ok());
    EXPECT_EQ(sub->childrenNames().value(), std::vector<std::string>{"a.txt"});
    // Listed again through the same descriptor, it is listed whole, with what came since.
    dir.writeFile(QStringLiteral("dst/sub/c.txt"), "c");
    // A directory descriptor remembers how far it has been read. The second listing must start
    // from the beginning again, or it would miss names already passed.
    auto again = sub->childrenNames().value();
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{"a.txt", "c.txt"}));

    // Moved away while held: reading follows the folder, a change is refused.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("dst/sub"), QStringLiteral("moved")));
    // The lookup goes through the held descriptor, so it succeeds although nothing is left at
    // dst/sub.
    auto a = sub->concreteChildNamed("a.txt", false);
    ASSERT_TRUE(a.ok());
    EXPECT_NE(*a, nullptr);
    auto from = item(source, "b.txt");
    EXPECT_FALSE(sub->createCItem("b.txt", *from, false).ok());
    EXPECT_EQ(names(QStringLiteral("moved")),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    sub->releaseHold();
    EXPECT_FALSE(sub->isHeldOpen());
}

// A folder's snapshot, cached names and held descriptor are kept side by side: letting go of
// one keeps the others.
TEST_F(ConcreteFixture, DroppingTheSnapshotKeepsTheHoldAndTheCachedNames) {
    dir.writeFile(QStringLiteral("dst/sub/a.txt"), "a");
    auto sub = item(destination, "sub");
    ASSERT_TRUE(sub->holdOpen().ok());
    sub->buildChildrenNameCache();
    sub->refreshAttributes();
    EXPECT_TRUE(sub->isHeldOpen());
    ASSERT_NE(sub->attributes(), nullptr);

    // Added after the names were cached, this file tells the two sources apart: a listing from the
    // cache has only a.txt, one read from the folder has both.
    dir.writeFile(QStringLiteral("dst/sub/b.txt"), "b");
    sub->releaseHold();
    EXPECT_EQ(sub->childrenNames().value(), std::vector<std::string>{"a.txt"});
    sub->releaseChildrenNameCache();
    auto listed = sub->childrenNames().value();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(sub->relativePath(), "sub");
    EXPECT_EQ(sub->nativePath(),
              QFile::encodeName(dir.filePath(QStringLiteral("dst/sub"))).toStdString());
}
