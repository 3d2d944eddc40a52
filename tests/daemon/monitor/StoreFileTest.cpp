/*
 * Checks a store file that is held by an open descriptor: which files may be opened, how a new one
 * is created, and whether a path still leads to the file being held. The tests work on real files
 * in a temporary folder and change names while a StoreFile is open, then compare isAt() with what
 * the descriptor reads.
 */
#include "daemon/monitor/StoreFile.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;

namespace {
QByteArray local(const QString& path) {
    return path.toLocal8Bit();
}
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(local(path).constData(), &st);
    return st;
}
} // namespace

TEST(StoreFile, OnlyAPlainFileReachedWithoutALinkIsOpened) {
    vorn::test::TempDir dir;
    const QString plain = dir.writeFile(QStringLiteral("plain"), "x");
    const QString other = dir.writeFile(QStringLiteral("other"), "y");
    ASSERT_EQ(::symlink(local(other).constData(), local(dir.filePath("symlink")).constData()), 0);
    // Afterwards "other" and "hardlink" are two names of one plain file, so the link count is what
    // sets it apart from "plain".
    ASSERT_EQ(::link(local(other).constData(), local(dir.filePath("hardlink")).constData()), 0);
    // An ordinary read-only open of a FIFO waits for a writer. None ever comes here, so the
    // refusal has to come without waiting or the test would hang.
    ASSERT_EQ(::mkfifo(local(dir.filePath("fifo")).constData(), 0600), 0);
    dir.makeFolder(QStringLiteral("folder"));

    Result<StoreFile> opened = StoreFile::openExisting(plain, ::geteuid());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->isAt(plain));
    // Same folder, type and owner, but another file, so isAt() has to compare more than these.
    EXPECT_FALSE(opened->isAt(other));
    for (const char* name : {"symlink", "hardlink", "fifo", "folder", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(
            StoreFile::openExisting(dir.filePath(QString::fromLatin1(name)), ::geteuid()).ok());
    }
}

TEST(StoreFile, ANewFileIsPrivateAndNeverAnExistingName) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("new"));
    Result<StoreFile> made = StoreFile::create(path);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(path).st_size, 0);
    EXPECT_TRUE(made->isAt(path));
    // Not even through a link to a place that doesn't exist yet.
    ASSERT_EQ(::symlink(local(dir.filePath("target")).constData(),
                        local(dir.filePath("dangling")).constData()),
              0);
    EXPECT_FALSE(StoreFile::create(dir.filePath(QStringLiteral("dangling"))).ok());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("target"))));
    EXPECT_FALSE(StoreFile::create(path).ok());
    // Gone or replaced, it is no longer at its path.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(made->isAt(path));
    // The held descriptor keeps the removed file's inode in use, so the new file can't be given
    // the same number and be mistaken for it.
    dir.writeFile(QStringLiteral("new"), "someone else's");
    EXPECT_FALSE(made->isAt(path));
}

TEST(StoreFile, TheDescriptorReadsThisVeryFileWhateverItsNameLeadsToNow) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("store"));
    Result<StoreFile> made = StoreFile::create(path);
    ASSERT_TRUE(made.ok());
    // Has to fill the file that is already held rather than replace it, as the descriptor reads
    // these bytes below.
    dir.writeFile(QStringLiteral("store"), "the store's");

    const QString victim = dir.writeFile(QStringLiteral("victim"), "someone else's");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::symlink(local(victim).constData(), local(path).constData()), 0);
    EXPECT_FALSE(made->isAt(path));
    // One byte less than the size is read, so the zeroed buffer stays terminated for the string
    // comparison. The text "the store's" is 11 bytes long.
    char read[32] = {};
    EXPECT_EQ(::pread(made->descriptor(), read, sizeof read - 1, 0), ssize_t(11));
    EXPECT_STREQ(read, "the store's");
}
