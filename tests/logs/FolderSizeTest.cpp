/*
 * Checks folder sizes against an independent walk of the same tree, or against totals written out
 * by hand. Most tests call the sum directly with a predicate that it polls as it walks, so a
 * counter inside the predicate shows how often it looked and when it gave up. The last test runs
 * the sum through an object that works on a thread and delivers the total by callback, which needs
 * the main thread's event loop to turn.
 */
#include "logs/inspector/FolderSize.h"

#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

namespace {

// 8 for the folder, plus the size of every entry below it as the entry itself is.
std::int64_t expectedSize(const QString& folder) {
    std::int64_t total = 8;
    // Hidden brings in dot files and System brings in dangling links. Subdirectories without
    // FollowSymlinks lists a linked folder but doesn't enter it.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        struct stat st {};
        // lstat measures a link itself: the dangling one to "nowhere" adds 7 bytes, where stat
        // would fail and add nothing.
        if (::lstat(QFile::encodeName(entries.next()).constData(), &st) == 0) total += st.st_size;
    }
    return total;
}

const auto kNeverStopped = [] { return false; };

class FolderSize : public ::testing::Test {
protected:
    test::TempDir dir;
};

} // namespace

TEST_F(FolderSize, SumsEveryEntryWithoutFollowingLinks) {
    const QString empty = dir.makeFolder(QStringLiteral("empty"));
    const QString tree = dir.makeFolder(QStringLiteral("tree"));
    dir.writeFile(QStringLiteral("tree/a.txt"), QByteArray(1000, 'a'));
    dir.writeFile(QStringLiteral("tree/.hidden"), "h");
    dir.writeFile(QStringLiteral("tree/sub/deeper/b.bin"), QByteArray(70000, 'b'));
    dir.makeFolder(QStringLiteral("tree/sub/empty"));
    // A link to a large folder counts as the link alone.
    const QString large = dir.makeFolder(QStringLiteral("large"));
    dir.writeFile(QStringLiteral("large/big"), QByteArray(500000, 'x'));
    ASSERT_TRUE(QFile::link(large, tree + QStringLiteral("/link-to-large")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), tree + QStringLiteral("/dangling")));

    const struct {
        const char* what;
        QString folder;
        // nullopt means no size at all, as distinct from the 8 of an empty folder.
        std::optional<std::int64_t> size;
    } cases[] = {
        {"an empty folder", empty, 8},
        {"a tree with links", tree, expectedSize(tree)},
        {"a missing folder", dir.filePath(QStringLiteral("missing")), std::nullopt},
        {"a file", dir.filePath(QStringLiteral("tree/a.txt")), std::nullopt},
        {"a link to a folder", tree + QStringLiteral("/link-to-large"), std::nullopt},
        {"/proc", QStringLiteral("/proc"), std::nullopt},
        {"inside /sys", QStringLiteral("/sys/kernel"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logs::folderSize(c.folder, kNeverStopped), c.size) << c.what;
    // This bound doesn't rest on expectedSize: following the link would add the 500000 bytes of
    // large/big and break it even if both walks made the same mistake.
    EXPECT_LT(*logs::folderSize(tree, kNeverStopped), 500000);
}

TEST_F(FolderSize, StopsWithinAHundredEntriesOfBeingTold) {
    const QString tree = dir.makeFolder(QStringLiteral("tree"));
    // i / 10 spreads the files over 100 subfolders of ten, so the walk meets 1000 files and 100
    // folders, 1100 entries.
    for (int i = 0; i < 1000; ++i)
        dir.writeFile(QStringLiteral("tree/%1/f%2").arg(i / 10).arg(i), "x");
    int asked = 0;
    EXPECT_EQ(logs::folderSize(tree, [&asked] { return ++asked >= 1; }), std::nullopt);
    EXPECT_EQ(asked, 1) << "the first look comes after 100 entries and ends the walk";

    asked = 0;
    // The first three looks answer false and the fourth true, so a stop part-way also gives no
    // partial sum.
    EXPECT_EQ(logs::folderSize(tree, [&asked] { return ++asked > 3; }), std::nullopt);
    EXPECT_EQ(asked, 4);

    // Never told: a look per hundred of the 1100 entries, and the whole sum.
    asked = 0;
    // The count never falls below zero, so this predicate only counts the looks.
    EXPECT_EQ(logs::folderSize(tree, [&asked] { return ++asked < 0; }), expectedSize(tree));
    EXPECT_EQ(asked, 1100 / logs::kFolderSizeCheckInterval);
}

TEST_F(FolderSize, LeavesAFileSystemMountedInsideOut) {
    VORN_SKIP_UNLESS_ROOT();
    const QString tree = dir.makeFolder(QStringLiteral("tree"));
    dir.writeFile(QStringLiteral("tree/own.txt"), QByteArray(300, 'o'));
    const QString mountPoint = dir.makeFolder(QStringLiteral("tree/mounted"));
    test::MountPointGuard guard(mountPoint);
    ASSERT_EQ(::mount("vorn-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                      "size=4m"),
              0);
    // Written after the mount, so the file lands on the tmpfs and not in the folder beneath it.
    dir.writeFile(QStringLiteral("tree/mounted/other.bin"), QByteArray(200000, 'm'));
    // The mount point's folder is the other volume's top and goes with it: the folder and
    // its own file are all that count.
    EXPECT_EQ(logs::folderSize(tree, kNeverStopped), 8 + 300);
}

TEST_F(FolderSize, HandsItsTotalToTheMainThreadAndNothingOnceStopped) {
    const QString tree = dir.makeFolder(QStringLiteral("tree"));
    dir.writeFile(QStringLiteral("tree/a"), QByteArray(123, 'a'));
    QLabel receiver;
    std::optional<std::int64_t> total;
    Qt::HANDLE thread = nullptr;
    // The callback writes to locals by reference, so they are declared first and outlive this
    // object.
    logs::FolderSizeCalculation sum(tree, &receiver, [&](std::int64_t bytes) {
        total = bytes;
        thread = QThread::currentThreadId();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return total.has_value(); }, 10'000));
    EXPECT_EQ(*total, expectedSize(tree));
    EXPECT_EQ(thread, QThread::currentThreadId());

    // A large tree stopped at once: the thread ends promptly and says nothing.
    const QString large = dir.makeFolder(QStringLiteral("large"));
    for (int i = 0; i < 3000; ++i)
        dir.writeFile(QStringLiteral("large/%1/f%2").arg(i / 30).arg(i), "x");
    bool told = false;
    auto stopped = std::make_unique<logs::FolderSizeCalculation>(
        large, &receiver, [&told](std::int64_t) { told = true; });
    stopped->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stopped->isRunning(); }, 10'000));
    // Runs a callback that may have been queued before the thread ended; without this, told could
    // be false merely because nothing had delivered it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}
