/*
 * Checks copySparse against files made of data, holes and written zeros. One test builds a source
 * for each row of a table, copies it with no limit in reach, and compares what the call reports,
 * what fstat sees and what the target reads as. The other copies one sparse file under limits set
 * a byte too low or just high enough. Both pass descriptors that the test itself opens and closes.
 */
#include "daemon/userstores/SparseCopy.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vorn;
using namespace vorn::daemon;

namespace {

constexpr off_t kKiB = 1024;

// A part of a file: `size` bytes at `at`, written with `fill` (0: written zeros).
struct Part {
    off_t at;
    off_t size;
    char fill;
};

struct stat statOf(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // The marker keeps a target that can't be opened from passing for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(SparseCopy, TheCopyReadsAsTheFileAndTakesNoMoreDiskThanItsData) {
    // Zeros count as no data even where the source has them written: 4 + 500 + 8 KiB fill the 512
    // KiB file of that case, yet `data` is 4 + 8 = 12 KiB.
    const struct {
        const char* what;
        off_t length;
        std::vector<Part> parts;
        off_t data; // the bytes of data: what the copy writes
    } cases[] = {
        {"no holes", 64 * kKiB, {{0, 64 * kKiB, 'a'}}, 64 * kKiB},
        {"a hole at the start", 1024 * kKiB, {{960 * kKiB, 64 * kKiB, 'b'}}, 64 * kKiB},
        {"holes around data", 4096 * kKiB, {{1024 * kKiB, 8 * kKiB, 'c'}}, 8 * kKiB},
        {"data then a hole to the end", 8192 * kKiB, {{0, 12 * kKiB, 'd'}}, 12 * kKiB},
        {"only a hole", 8192 * kKiB, {}, 0},
        {"written zeros between data",
         512 * kKiB,
         {{0, 4 * kKiB, 'e'}, {4 * kKiB, 500 * kKiB, 0}, {504 * kKiB, 8 * kKiB, 'f'}},
         12 * kKiB},
        {"a last block cut short", 10 * kKiB + 17, {{0, 10 * kKiB + 17, 'g'}}, 10 * kKiB + 17},
        {"empty", 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        const QString target = dir.filePath(QStringLiteral("target"));
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            for (const Part& part : c.parts) {
                // Seeking past the end before a write leaves the gap unwritten, which is how a
                // hole before a part comes about.
                ASSERT_TRUE(file.seek(part.at));
                ASSERT_EQ(file.write(QByteArray(part.size, part.fill)), part.size);
            }
            // Stretches the file to its full length, so the rest after the last part is a hole;
            // with no parts, the whole file is.
            ASSERT_TRUE(file.resize(c.length));
        }
        const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        const SparseCopyResult copied = copySparse(from, to, UINT64_MAX, UINT64_MAX);
        EXPECT_EQ(copied.error, 0);
        EXPECT_EQ(copied.size, std::uint64_t(c.length));
        EXPECT_EQ(copied.written, std::uint64_t(c.data));
        const struct stat st = statOf(to);
        // The length must count a hole at the end, which no data reaches: 8192 KiB where only the
        // first 12 KiB are data.
        EXPECT_EQ(st.st_size, c.length);
        // Blocks of the file system's own size, and its metadata, on top of the data.
        EXPECT_LE(st.st_blocks * 512, c.data + 64 * kKiB);
        ::close(from);
        ::close(to);
        EXPECT_TRUE(contentsOf(target) == contentsOf(source));
    }
}

TEST(SparseCopy, AFileLongerOrWithMoreDataThanAllowedIsRefused) {
    test::TempDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(64 * kKiB, 'x')), 64 * kKiB);
        ASSERT_TRUE(file.resize(1024 * kKiB));
    }
    // Both limits are inclusive and tested apart: the source is 1048576 bytes long with 65536 of
    // data, so 1048575 or 65535 is refused while the exact figures pass.
    const struct {
        const char* what;
        std::uint64_t maxSize;
        std::uint64_t maxData;
        int error;
    } cases[] = {
        {"longer than allowed", 1024 * kKiB - 1, UINT64_MAX, EFBIG},
        {"more data than allowed", UINT64_MAX, 64 * kKiB - 1, EFBIG},
        {"just within both", 1024 * kKiB, 64 * kKiB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = dir.filePath(QString::fromLatin1(c.what));
        const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_EQ(copySparse(from, to, c.maxSize, c.maxData).error, c.error);
        // A refused copy wrote no more than it was allowed to.
        EXPECT_LE(std::uint64_t(statOf(to).st_blocks * 512), c.maxData + 64 * kKiB);
        ::close(from);
        ::close(to);
    }
}
