/*
 * Runs qxfsDeleteObjects against real trees in a temporary folder and then looks at the disk to
 * see what went and what stayed. Each test builds its own tree, so none depends on another. The
 * tests with links out of the tree share makeOutside, whose files are looked at again after the
 * deletion to show that it acted on the links alone. Refused paths are checked by error domain and
 * code as well as by the failure itself.
 */
#include "engine/copier/ForkCopier.h"

#include "CopierTestSupport.h"
#include "FsTestSupport.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::copier;

namespace {
// A folder outside the tree that links inside the tree point at; it must survive untouched.
QString makeOutside(const test::TempDir& dir) {
    dir.writeFile(QStringLiteral("outside/precious.txt"), "keep");
    dir.writeFile(QStringLiteral("outside/folder/also.txt"), "keep too");
    return dir.filePath(QStringLiteral("outside"));
}
} // namespace

TEST(DeleteObjects, TreeGoesAndLinksOutOfItAreNeverFollowed) {
    test::TempDir dir;
    const QString outside = makeOutside(dir);
    dir.writeFile(QStringLiteral("tree/a.txt"), "a");
    dir.writeFile(QStringLiteral("tree/sub/deeper/b.txt"), "b");
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(symlink(test::native(outside).c_str(),
                      test::native(tree + QStringLiteral("/sub/to-folder")).c_str()),
              0);
    ASSERT_EQ(symlink(test::native(outside + QStringLiteral("/precious.txt")).c_str(),
                      test::native(tree + QStringLiteral("/sub/deeper/to-file")).c_str()),
              0);
    // Seen from tree/sub/deeper, "../../.." is the temporary folder itself, which holds both the
    // tree and the outside folder. A deletion that went through this link would reach the precious
    // files and come round to the tree again.
    ASSERT_EQ(symlink("../../..", test::native(tree + QStringLiteral("/sub/deeper/up")).c_str()),
              0);

    ASSERT_TRUE(qxfsDeleteObjects(test::native(tree)).ok());
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(test::readAll(outside + QStringLiteral("/precious.txt")), QByteArray("keep"));
    EXPECT_EQ(test::readAll(outside + QStringLiteral("/folder/also.txt")), QByteArray("keep too"));
}

TEST(DeleteObjects, LinkGivenItselfIsDeletedNotItsTarget) {
    test::TempDir dir;
    const QString outside = makeOutside(dir);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(symlink(test::native(outside).c_str(), test::native(link).c_str()), 0);
    // A path lookup with a trailing slash goes through the link to the folder behind it, so the
    // slash must not decide what gets deleted.
    ASSERT_TRUE(qxfsDeleteObjects(test::native(link) + "/").ok());
    // QFileInfo::exists would ask about the link's target; isSymLink asks about the link.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::folderNames(outside),
              (QStringList{QStringLiteral("folder"), QStringLiteral("precious.txt")}));
}

TEST(DeleteObjects, LockedAndAppendOnlyObjectsAreUnlockedAndDeleted) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString locked = dir.writeFile(QStringLiteral("tree/locked/file"), "x");
    const QString appendOnly = dir.writeFile(QStringLiteral("tree/append-only"), "y");
    // An immutable folder refuses to have its entries removed, so clearing the flag on the files
    // alone is not enough: "locked" and "tree" must be unlocked too, before what they hold can go.
    test::setFileFlags(locked, FS_IMMUTABLE_FL, true);
    test::setFileFlags(dir.filePath(QStringLiteral("tree/locked")), FS_IMMUTABLE_FL, true);
    test::setFileFlags(appendOnly, FS_APPEND_FL, true);
    test::setFileFlags(dir.filePath(QStringLiteral("tree")), FS_IMMUTABLE_FL, true);
    ASSERT_TRUE(qxfsDeleteObjects(test::native(dir.filePath(QStringLiteral("tree")))).ok());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree"))));
}

TEST(DeleteObjects, DeepTreeGoes) {
    test::TempDir dir;
    QString deep = QStringLiteral("tree");
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("/d");
    dir.writeFile(deep + QStringLiteral("/leaf"), "leaf");
    ASSERT_TRUE(qxfsDeleteObjects(test::native(dir.filePath(QStringLiteral("tree")))).ok());
    // The tree was all the temporary folder held, so an empty listing means that all 200 levels
    // and the leaf are gone.
    EXPECT_TRUE(test::folderNames(dir.path()).isEmpty());
}

TEST(DeleteObjects, RefusesMissingPaths) {
    test::TempDir dir;
    const struct {
        std::string path;
        QString domain;
        int code;
    } cases[] = {
        {"", errorDomain::osStatus, kParamErr},
        {test::native(dir.path()) + "/..", errorDomain::osStatus, kParamErr},
        {test::native(dir.path()) + "/.", errorDomain::osStatus, kParamErr},
        {test::native(dir.path()) + "/missing", errorDomain::posix, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Status deleted = qxfsDeleteObjects(c.path);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().domain(), c.domain);
        EXPECT_EQ(deleted.error().code(), c.code);
    }
    // The paths ending in "/." and "/.." name this folder and its parent, so it must still stand
    // after the refusals.
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}
