#include "ScanFixture.h"

#include "engine/items/ConcreteItem.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// What an engine without an application keeps of the items it leaves alone, and what its run and
// catalog make of that.
class LetGoObjectsTest : public test::ScanFixture {
protected:
    // Unchanged on both roots: same.txt and F/inner.txt; only on root 0: new.txt and F/new.txt.
    void makeTree() {
        scriptWithRoots(2);
        for (const char* root : {"root0", "root1"}) {
            file(QString::fromLatin1(root) + QStringLiteral("/same.txt"), "same");
            file(QString::fromLatin1(root) + QStringLiteral("/F/inner.txt"), "inner");
        }
        file(QStringLiteral("root0/new.txt"), "new");
        file(QStringLiteral("root0/F/new.txt"), "new");
    }
    static ino_t inodeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_ino;
    }
};

} // namespace

TEST_F(LetGoObjectsTest, AnEngineWithoutAnApplicationKeepsOnlyWhatItRuns) {
    makeTree();
    ASSERT_NE(preview(), nullptr);
    // What is left alone is gone from the tree once its folder is scanned; a folder stays
    // while something in it runs.
    EXPECT_EQ(paths(), (QStringList{"F", "F/new.txt", "new.txt"}));
    for (const char* path : {"new.txt", "F/new.txt", "F"}) {
        SCOPED_TRACE(path);
        const Item* found = item(QString::fromLatin1(path));
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->needsToRun());
        EXPECT_NE(found->concreteItem(0), nullptr);
    }
    EXPECT_EQ(item(QStringLiteral("F"))->cItemExistenceArray(), (QList<bool>{true, true}));
    EXPECT_EQ(item(QStringLiteral("new.txt"))->cItemExistenceArray(), (QList<bool>{true, false}));
}

TEST_F(LetGoObjectsTest, AnApplicationsPreviewKeepsEveryObject) {
    engineProcess().interactive = true;
    makeTree();
    ASSERT_NE(preview(), nullptr);
    for (const char* path : {"same.txt", "F/inner.txt"}) {
        SCOPED_TRACE(path);
        const Item* found = item(QString::fromLatin1(path));
        ASSERT_NE(found, nullptr);
        for (int root = 0; root < 2; ++root) {
            EXPECT_NE(found->concreteItem(root), nullptr);
            EXPECT_FALSE(found->letGoOf(root));
        }
    }
    EXPECT_TRUE(item(QStringLiteral("same.txt"))->userSetAction(int32_t(ItemAction::Copy)).ok());
}

TEST_F(LetGoObjectsTest, TheRunLeavesWhatItLetGoOfAloneAndItsCatalogStillKnowsIt) {
    makeTree();
    settings().setValue(u"synchronizeDeletions", true);
    const QString same1 = dir.filePath(QStringLiteral("root1/same.txt"));
    const ino_t before = inodeOf(same1);
    script->run();
    ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("root1/new.txt"))));
    EXPECT_EQ(inodeOf(same1), before);

    // Deleted from one root since that run: the catalog written at its end remembers the files
    // it left alone, so the deletion is carried over instead of the file copied back.
    ASSERT_TRUE(QFile::remove(same1));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("root0/F/inner.txt"))));
    script->runControl().acceptRequest();
    script->run();
    ASSERT_EQ(script->runStatus(), model::kRunStatusCompleted);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("root0/same.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("root1/F/inner.txt"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("root0/new.txt"))));
}
