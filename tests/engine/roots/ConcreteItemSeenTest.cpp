/*
 * Checks what an item keeps of an object's state when it is made, and how it compares that with a
 * later look at the disk. For a file, a folder, a link and a fifo in turn, the test sets known
 * times, makes the item, and holds its state against a separate lstat. It then changes the time or
 * the stat result and asks again, strictly and loosely.
 */
#include "ConcreteFixture.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// Uses lstat so that a link is described itself, not its target. A fatal assertion can't be used
// in a function that returns a value, hence EXPECT.
struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

// Access and modification times get different seconds, so taking one for the other would show. The
// flag sets a link's own times.
void setTimes(const QString& path, long nanoseconds) {
    const timespec times[2] = {{1'000'000'000, nanoseconds}, {2'000'000'000, nanoseconds}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST_F(ConcreteFixture, EveryKindIsSeenAsItIsToTheNanosecondAndAChangeOfOneIsSeen) {
    dir.writeFile(QStringLiteral("src/file"), "twelve bytes");
    dir.makeFolder(QStringLiteral("src/folder"));
    ASSERT_EQ(::symlink("file", QFile::encodeName(dir.filePath(QStringLiteral("src/link")))), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("src/fifo"))), 0600), 0);
    const struct {
        const char* name;
        mode_t type;
    } kinds[] = {{"file", S_IFREG}, {"folder", S_IFDIR}, {"link", S_IFLNK}, {"fifo", S_IFIFO}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = dir.filePath(QStringLiteral("src/") + QLatin1String(kind.name));
        // The largest nanoseconds a time can have.
        setTimes(path, 999'999'999);
        auto seen = item(source, kind.name);
        const struct stat now = statOf(path);
        const engine::ConcreteItem::SeenState state = seen->seenState();
        EXPECT_EQ(state.type, kind.type);
        EXPECT_EQ(state.size, uint64_t(now.st_size));
        EXPECT_EQ(state.modified, fs::FileTime::fromTimespec(now.st_mtim));
        EXPECT_EQ(state.modified.nanoseconds, 999'999'999u);
        EXPECT_EQ(state.statusChanged, fs::FileTime::fromTimespec(now.st_ctim));
        EXPECT_EQ(seen->device(), now.st_dev);
        EXPECT_TRUE(seen->isAsScanned(now, true));
        EXPECT_FALSE(seen->hasChangedSinceScan());

        // One nanosecond less, with the seconds unchanged. Kept in microseconds, both times would
        // read 999,999 and the change would be missed.
        setTimes(path, 999'999'998);
        const struct stat changed = statOf(path);
        EXPECT_FALSE(seen->isAsScanned(changed, true));
        // The same object still, for a caller that asks only that.
        EXPECT_TRUE(seen->isAsScanned(changed, false));
        // Swaps only the type bits and keeps the permissions: a regular file becomes a folder, and
        // the other kinds become regular files.
        struct stat otherKind = changed;
        otherKind.st_mode =
            (changed.st_mode & ~S_IFMT) | (kind.type == S_IFREG ? S_IFDIR : S_IFREG);
        EXPECT_FALSE(seen->isAsScanned(otherKind, false));
        // Adds to the upper half of the device number only, so a comparison cut to 32 bits would
        // find both devices equal.
        struct stat otherDevice = changed;
        otherDevice.st_dev = changed.st_dev + (dev_t(1) << 32);
        EXPECT_FALSE(seen->isAsScanned(otherDevice, false));
    }
}
