/*
 * Copies one small tree under different options and users and compares the result with its source.
 * makeTree builds the tree, and describe turns a folder into a map of text, so that two whole
 * trees compare with a single equality and a missing, extra or changed object shows up in it.
 * Tests that make a copy fail look at the destination or the source afterwards, to see that
 * nothing half-made was left there. The callback in CopyOptions serves both to record what was
 * copied and to stop a copy from inside.
 */
#include "engine/copier/ForkCopier.h"

#include "CopierTestSupport.h"
#include "FsTestSupport.h"
#include "core/fs/XattrNames.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using namespace vorn;
using namespace vorn::copier;

namespace {
// top/a.txt, top/link -> a.txt, top/sub (0750, resource fork) /b.txt, top/sub/deeper/c.txt
QString makeTree(const test::TempDir& dir) {
    dir.writeFile(QStringLiteral("top/a.txt"), "a");
    dir.writeFile(QStringLiteral("top/sub/b.txt"), "bb");
    dir.writeFile(QStringLiteral("top/sub/deeper/c.txt"), "ccc");
    const QString top = dir.filePath(QStringLiteral("top"));
    // The target is relative, so the link in a copy leads to the copy's own a.txt although its
    // text is unchanged.
    symlink("a.txt", test::native(top + QStringLiteral("/link")).c_str());
    chmod(test::native(top + QStringLiteral("/sub")).c_str(), 0750);
    if (test::supportsUserXattrs(dir.path()))
        test::setXattr(top + QStringLiteral("/sub"), fs::xattrName::kResourceFork.data(),
                       "folder fork");
    return top;
}

// Every object below a folder by relative path: its kind and mode, and a file's data or a
// link's target.
std::map<std::string, std::string> describe(const QString& root) {
    std::map<std::string, std::string> tree;
    // Hidden and System bring in dot files and links whose target is missing, which would
    // otherwise be absent from the map unnoticed. Subdirectories without FollowSymlinks keeps the
    // walk from entering linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = test::lstatOf(path);
        // The mode includes the file type bits, so a file and a folder with equal permissions
        // still differ. A regular file with mode 0644 holding "a" is described as "33188 a", 33188
        // being octal 100644.
        std::string what = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) what += ' ' + test::readAll(path).toStdString();
        if (S_ISLNK(st.st_mode)) {
            char target[256] = {};
            // readlink writes no terminating null, so the string takes its length from the return
            // value. A failure returns -1, which is raised to 0 before the cast; as a size_t it
            // would be enormous.
            what +=
                ' ' +
                std::string(target, size_t(std::max<ssize_t>(0, readlink(test::native(path).c_str(),
                                                                         target, sizeof target))));
        }
        // Keys start with the slash after the root, such as "/sub/b.txt", so trees with different
        // roots have comparable keys. The root itself gets no entry.
        tree[path.mid(root.size()).toStdString()] = what;
    }
    return tree;
}
} // namespace

TEST(FolderCopy, TreeIsCopiedWithLinksModesAndForks) {
    test::TempDir dir;
    const QString top = makeTree(dir);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    std::vector<std::pair<int, std::string>> told;
    CopyOptions options;
    // Returning 0 lets the copy go on; another value stops it, as FailingPartWayLeavesNothing
    // shows.
    options.callback = [&](const CopiedObject& object) {
        told.emplace_back(object.depth, std::string(object.name));
        return 0;
    };
    const auto copied = test::copyInto(top, destination, QStringLiteral("copy"), options);
    ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
    const QString copy = destination + QStringLiteral("/copy");
    EXPECT_EQ(describe(copy), describe(top));
    // Checked separately because describe leaves out the folder it starts from.
    EXPECT_EQ(test::lstatOf(copy).st_mode, test::lstatOf(top).st_mode);
    if (test::supportsUserXattrs(dir.path())) {
        EXPECT_EQ(test::xattr(copy + QStringLiteral("/sub"), fs::xattrName::kResourceFork.data()),
                  QByteArray("folder fork"));
    }
    EXPECT_EQ(test::folderNames(destination), QStringList{QStringLiteral("copy")});

    // The copied folder first; each object after the folder that holds it.
    ASSERT_EQ(told.size(), 7u);
    // The seven are the folder, a.txt, link, sub, b.txt, deeper and c.txt. The folder is told
    // under its new name, "copy", not as "top".
    EXPECT_EQ(told.front(), std::make_pair(0, std::string("copy")));
    std::map<std::string, int> depthOf;
    // Names are unique in this tree, so the bare name is enough to look up a depth.
    for (const auto& [depth, name] : told)
        depthOf[name] = depth;
    EXPECT_EQ(depthOf["a.txt"], 1);
    EXPECT_EQ(depthOf["sub"], 1);
    EXPECT_EQ(depthOf["b.txt"], 2);
    EXPECT_EQ(depthOf["deeper"], 2);
    EXPECT_EQ(depthOf["c.txt"], 3);
}

TEST(FolderCopy, LevelLimitLeavesDeeperFoldersEmpty) {
    test::TempDir dir;
    const QString top = makeTree(dir);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    CopyOptions options;
    // Objects at depth 1 and 2 are copied: b.txt and the folder deeper are both at 2 and arrive,
    // while c.txt at 3 does not.
    options.maxLevels = 2;
    ASSERT_TRUE(test::copyInto(top, destination, QStringLiteral("copy"), options).ok());
    const QString copy = destination + QStringLiteral("/copy");
    EXPECT_EQ(test::readAll(copy + QStringLiteral("/sub/b.txt")), QByteArray("bb"));
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/sub/deeper")).isDir());
    EXPECT_TRUE(test::folderNames(copy + QStringLiteral("/sub/deeper")).isEmpty());
}

TEST(FolderCopy, IntoItsOwnSubfolderFailsBeforeAnythingIsMade) {
    test::TempDir dir;
    const QString top = makeTree(dir);
    const auto before = describe(top);
    // Tries the folder itself as well as one two levels below it, since a check for strict
    // descendants alone would miss the first.
    for (const QString& into : {top, top + QStringLiteral("/sub/deeper")}) {
        SCOPED_TRACE(into.toStdString());
        const auto copied = test::copyInto(top, into, QStringLiteral("copy"));
        ASSERT_FALSE(copied.ok());
        EXPECT_TRUE(isCopierError(copied.error(), kDestinationInsideSourceErr));
        EXPECT_EQ(describe(top), before);
    }
}

// A copy stopped part-way, here by the callback deep in the tree, leaves nothing behind.
TEST(FolderCopy, FailingPartWayLeavesNothing) {
    test::TempDir dir;
    const QString top = makeTree(dir);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    CopyOptions options;
    // The non-zero result becomes the error code of the whole copy. c.txt lies at depth 3, so the
    // folders above it have already been made when the copy stops.
    options.callback = [](const CopiedObject& object) { return object.name == "c.txt" ? -36 : 0; };
    const auto copied = test::copyInto(top, destination, QStringLiteral("copy"), options);
    ASSERT_FALSE(copied.ok());
    EXPECT_TRUE(isCopierError(copied.error(), -36));
    EXPECT_TRUE(test::folderNames(destination).isEmpty())
        << test::folderNames(destination).join(' ').toStdString();
}

// What a copied folder holds is always copied plain, whatever the mode.
TEST(FolderCopy, FilesInsideAFolderAreNeverEncrypted) {
    test::TempDir dir;
    const QString top = makeTree(dir);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    CopyOptions options;
    options.cryptMode = CryptMode::Encrypt;
    options.password = "pw";
    ASSERT_TRUE(test::copyInto(top, destination, QStringLiteral("copy"), options).ok());
    // Equality covers paths as well as data, so a suffix added to a name inside the folder would
    // fail here too.
    EXPECT_EQ(describe(destination + QStringLiteral("/copy")), describe(top));
}

// Without privilege the copy is the copier's own, and a folder it can't list fails the copy
// rather than being left out of it unnoticed.
TEST(FolderCopy, UnprivilegedCopiesAreTheirOwnAndStopAtUnreadableFolders) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString top = makeTree(dir);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    // The unprivileged user needs three things for the first copy: a way through the temporary
    // folder, permission to list sub, which makeTree leaves at 0750, and a destination it can
    // write to.
    ASSERT_EQ(chmod(test::native(dir.path()).c_str(), 0755), 0);
    ASSERT_EQ(chmod(test::native(top + QStringLiteral("/sub")).c_str(), 0755), 0);
    ASSERT_EQ(chown(test::native(destination).c_str(), test::nobodyUid(), test::nobodyGid()), 0);

    EXPECT_TRUE(test::runAs(test::nobodyUid(), test::nobodyGid(), [&] {
        const auto copied = test::copyInto(top, destination, QStringLiteral("copy"));
        // The source files are root's, so finding the other user as the owner of b.txt shows that
        // the copy didn't carry the owner over.
        return copied.ok() && describe(destination + QStringLiteral("/copy")) == describe(top) &&
               test::lstatOf(destination + QStringLiteral("/copy/sub/b.txt")).st_uid ==
                   test::nobodyUid();
    }));

    // 0311 leaves others search permission but no read: the user can pass through the folder but
    // can't list it, which gives EACCES.
    ASSERT_EQ(chmod(test::native(top + QStringLiteral("/sub/deeper")).c_str(), 0311), 0);
    EXPECT_TRUE(test::runAs(test::nobodyUid(), test::nobodyGid(), [&] {
        const auto copied = test::copyInto(top, destination, QStringLiteral("second"));
        // The first copy is still in the destination, so finding it alone shows both that "second"
        // was cleared away and that the earlier copy wasn't touched.
        return !copied.ok() && copied.error().domain() == errorDomain::posix &&
               copied.error().code() == EACCES &&
               test::folderNames(destination) == QStringList{QStringLiteral("copy")};
    }));
}
