/*
 * Checks where a catalog may be loaded from and saved to, using real files, links and folders. One
 * test puts something other than a plain, bounded file at the catalog's path and expects a
 * problem, an empty root and no renaming. The other, which needs root to change owners, passes an
 * expected owner and checks that both saving and loading refuse a folder which isn't that user's
 * or is reached through a link.
 */
#include "core/catalog/CatalogTestTrees.h"

#include "engine/catalog/CatalogFile.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::kNobody;
using vorn::test::nativePath;

TEST(CatalogFilePlace, OnlyAPlainFileOfBoundedSizeIsReadAndTheOthersAreLeftInPlace) {
    test::TempDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    // A valid catalog, so that in the link case below only the link can be the reason for refusal.
    ASSERT_TRUE(saveCatalogFile(*test::makeCatalogTree({3}), real, std::nullopt));
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        // Opening a FIFO for reading would wait for a writer that never comes.
        {"a FIFO", [](const QString& p) { return ::mkfifo(nativePath(p).constData(), 0600) == 0; }},
        {"a link to a catalog",
         [&real](const QString& p) {
             return ::symlink(nativePath(real).constData(), nativePath(p).constData()) == 0;
         }},
        // Sparse: nothing is stored, and nothing of its size may be reserved.
        {"a file larger than a catalog may be",
         [](const QString& p) {
             const int fd = ::open(nativePath(p).constData(), O_WRONLY | O_CREAT, 0600);
             // One byte over the limit, the smallest size that must be refused.
             const bool sized = fd >= 0 && ::ftruncate(fd, kMaxCatalogBytes + 1) == 0;
             if (fd >= 0) ::close(fd);
             return sized;
         }},
        {"a folder",
         [](const QString& p) { return ::mkdir(nativePath(p).constData(), 0700) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("catalog"));
        ASSERT_TRUE(c.make(path));
        const LoadedCatalog loaded = loadCatalogFile(path);
        ASSERT_TRUE(loaded.problem);
        ASSERT_TRUE(loaded.root);
        EXPECT_EQ(loaded.root->children(), nullptr);
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
        // Being refused is not the same as being damaged, so nothing is moved to the name for
        // corrupt catalogs.
        EXPECT_FALSE(QFileInfo::exists(corruptCatalogPath(path)));
        // The next case makes its entry under the same name. This removes a folder as well as a
        // file, and of a link only the link itself, so the real catalog stays.
        ASSERT_EQ(::system(("rm -rf '" + nativePath(path) + "'").constData()), 0);
    }
}

TEST(CatalogFilePlace, TheFolderMustBeTheStoreOwnersAndNoLink) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // Made by root, as the test runs as root, and so not owned by kNobody.
    test::TempDir rootOnly;
    const QString owned = dir.makeFolder(QStringLiteral("Catalogs"));
    ASSERT_EQ(::chown(nativePath(owned).constData(), kNobody, kNobody), 0);
    const QString linked = dir.filePath(QStringLiteral("Linked"));
    // The link leads to rootOnly, so both rounds of the loop below end in the same real folder and
    // can be checked there.
    ASSERT_EQ(::symlink(nativePath(rootOnly.path()).constData(), nativePath(linked).constData()),
              0);
    const auto tree = test::makeCatalogTree({2});

    // The owner's own folder takes the catalog, and gives it back.
    ASSERT_TRUE(saveCatalogFile(*tree, owned + QStringLiteral("/c"), kNobody));
    EXPECT_FALSE(loadCatalogFile(owned + QStringLiteral("/c"), kNobody).problem);

    // A folder of someone else, or one reached through a link, takes nothing and gives nothing.
    for (const QString& folder : {rootOnly.path(), linked}) {
        SCOPED_TRACE(folder.toStdString());
        const QString path = folder + QStringLiteral("/c");
        EXPECT_FALSE(saveCatalogFile(*tree, path, kNobody));
        EXPECT_TRUE(QDir(rootOnly.path()).isEmpty());
        dir.writeFile(QStringLiteral("garbage"), "not a catalog");
        // Content that would count as damaged in a permitted folder. QFile::copy doesn't
        // overwrite, so the file has to be removed again before the next round.
        ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("garbage")),
                                rootOnly.filePath(QStringLiteral("c"))));
        const LoadedCatalog loaded = loadCatalogFile(path, kNobody);
        ASSERT_TRUE(loaded.problem);
        // Not kept aside either: nothing in that folder is renamed.
        EXPECT_TRUE(QFile::exists(rootOnly.filePath(QStringLiteral("c"))));
        EXPECT_FALSE(QFile::exists(rootOnly.filePath(QStringLiteral("c.corrupt"))));
        ASSERT_TRUE(QFile::remove(rootOnly.filePath(QStringLiteral("c"))));
    }
}
