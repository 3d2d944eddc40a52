#include "core/catalog/CatalogTestTrees.h"

#include "core/catalog/CatalogArchive.h"
#include "core/util/UniqueFd.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/MappedCatalog.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

constexpr std::size_t kLargest = std::size_t(1) << 30;

UniqueFd openToRead(const QString& path) {
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

// Whether someone else may open the file for writing now, without waiting for it.
bool writableNow(const QString& path) {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(fd.isValid() || errno == EWOULDBLOCK) << errno;
    return fd.isValid();
}

// Whether a program started now begins with SIGIO ignored.
bool childIgnoresSigio() {
    FILE* child = ::popen("grep SigIgn /proc/self/status", "r");
    EXPECT_NE(child, nullptr);
    if (!child) return true;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    ::pclose(child);
    EXPECT_TRUE(read);
    const unsigned long long ignored = std::strtoull(line + std::strlen("SigIgn:"), nullptr, 16);
    return (ignored >> (SIGIO - 1)) & 1u;
}

// Opens the file for writing, emptying it, and writes contents: waits, as any writer would, for
// a lease on it to be let go of or to time out.
void rewriteInPlace(const QString& path, const QByteArray& contents) {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    ASSERT_TRUE(fd.isValid()) << errno;
    ASSERT_EQ(::write(fd.get(), contents.constData(), std::size_t(contents.size())),
              contents.size());
}

bool allZeros(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// Sets how long the kernel lets a lease holder take before a writer goes ahead anyway, and
// puts the old value back.
class LeaseBreakTime {
public:
    explicit LeaseBreakTime(const QByteArray& seconds) {
        QFile file(kPath);
        if (file.open(QIODevice::ReadOnly)) old_ = file.readAll().trimmed();
        set_ = !old_.isEmpty() && write(seconds);
    }
    ~LeaseBreakTime() {
        if (set_) write(old_);
    }
    bool set() const { return set_; }

private:
    static bool write(const QByteArray& seconds) {
        QFile file(kPath);
        return file.open(QIODevice::WriteOnly) && file.write(seconds) == seconds.size();
    }
    static constexpr const char* kPath = "/proc/sys/fs/lease-break-time";
    QByteArray old_;
    bool set_ = false;
};

} // namespace

TEST(MappedCatalog, AMappedCatalogReadsTheSameWhileItsPagesAreHandedBackAndHoldsBackWriters) {
    test::TempDir dir;
    const auto tree = test::makeCatalogTree({20, 20, 20});
    const QByteArray archive = archiveCatalog(*tree);
    const QString path = dir.writeFile(QStringLiteral("catalog"), archive);
    const UniqueFd fd = openToRead(path);
    ASSERT_TRUE(fd.isValid());
    {
        const std::unique_ptr<MappedCatalog> mapped = MappedCatalog::map(fd.get(), kLargest);
        ASSERT_NE(mapped, nullptr) << "this file system gives no leases";
        // Programs started meanwhile don't inherit a SIGIO set aside for the lease.
        EXPECT_FALSE(childIgnoresSigio());
        for (int pass = 0; pass < 3; ++pass) {
            mapped->handBack();
            ASSERT_EQ(mapped->bytes(), archive) << "pass " << pass;
        }
        Result<std::unique_ptr<CatalogNode>> read = unarchiveCatalog(mapped->bytes());
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(test::firstCatalogDifference(**read, *tree), QString());
        EXPECT_TRUE(mapped->intact());
        // Trying to write breaks the lease: this process is told and lives on, the mapping no
        // longer reads the file, and the writer is held back until the mapping is gone.
        EXPECT_FALSE(writableNow(path));
        EXPECT_FALSE(mapped->intact());
    }
    EXPECT_TRUE(writableNow(path));
}

TEST(MappedCatalog, AFileOpenForWritingIsReadWholeInstead) {
    test::TempDir dir;
    const auto tree = test::makeCatalogTree({5, 5});
    const QString path = dir.writeFile(QStringLiteral("catalog"), archiveCatalog(*tree));
    const UniqueFd writer(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.isValid());
    const UniqueFd fd = openToRead(path);
    EXPECT_EQ(MappedCatalog::map(fd.get(), kLargest), nullptr);

    const LoadedCatalog loaded = loadCatalogFile(path);
    EXPECT_FALSE(loaded.problem.has_value());
    EXPECT_EQ(test::firstCatalogDifference(*loaded.root, *tree), QString());
}

TEST(MappedCatalog, AWriterBreakingTheLeaseFindsTheReaderReadingZerosAndGoesAheadOnceItLetsGo) {
    test::TempDir dir;
    const QByteArray before = archiveCatalog(*test::makeCatalogTree({20, 20}));
    const QByteArray after = archiveCatalog(*test::makeCatalogTree({3}));
    const QString path = dir.writeFile(QStringLiteral("catalog"), before);
    const UniqueFd fd = openToRead(path);
    ASSERT_TRUE(fd.isValid());
    std::unique_ptr<MappedCatalog> mapped = MappedCatalog::map(fd.get(), kLargest);
    ASSERT_NE(mapped, nullptr) << "this file system gives no leases";
    ASSERT_EQ(mapped->bytes(), before);
    EXPECT_TRUE(mapped->intact());

    std::thread writer([&] { rewriteInPlace(path, after); });
    while (mapped->intact())
        std::this_thread::yield();
    // The file is no longer read: what is, is zeros, the file still as it was.
    EXPECT_TRUE(allZeros(mapped->bytes()));
    mapped->handBack();
    EXPECT_TRUE(allZeros(mapped->bytes()));
    mapped.reset();
    writer.join();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), after);
}

TEST(MappedCatalog, AWriterTheKernelLetsThroughTruncatesNothingTheReaderStillReads) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QByteArray before = archiveCatalog(*test::makeCatalogTree({40, 40}));
    const QString path = dir.writeFile(QStringLiteral("catalog"), before);
    const UniqueFd fd = openToRead(path);
    ASSERT_TRUE(fd.isValid());
    const std::unique_ptr<MappedCatalog> mapped = MappedCatalog::map(fd.get(), kLargest);
    ASSERT_NE(mapped, nullptr) << "this file system gives no leases";
    {
        const LeaseBreakTime shortBreak("1");
        if (!shortBreak.set()) GTEST_SKIP() << "the lease-break time can't be set here";
        // The writer waits a second for the lease, then empties the file under the mapping.
        std::thread writer([&] { rewriteInPlace(path, "short"); });
        writer.join();
    }
    EXPECT_FALSE(mapped->intact());
    // Every page past the file's new end, read from the file, would end the process.
    const QByteArray bytes = mapped->bytes();
    EXPECT_EQ(bytes.size(), before.size());
    EXPECT_TRUE(allZeros(bytes));
}

TEST(MappedCatalog, ACatalogWhoseLeaseBreaksWhileItIsReadIsReadAgainWholeNeverKeptAsideAsDamaged) {
    test::TempDir dir;
    // Large enough to be read on several threads.
    const auto tree = test::makeCatalogTree({40, 40, 40});
    const QString path = dir.writeFile(QStringLiteral("catalog"), archiveCatalog(*tree));
    // The handler is in place once a catalog was mapped; till then the signal would end us.
    ASSERT_FALSE(loadCatalogFile(path).problem.has_value());
    const UniqueFd probe = openToRead(path);
    ASSERT_NE(MappedCatalog::map(probe.get(), kLargest), nullptr)
        << "this file system gives no leases";

    // The signal a broken lease sends, over and over, lands at every stage of the reading.
    std::atomic<bool> reading{true};
    std::thread breaker([&reading] {
        while (reading.load()) {
            ::kill(::getpid(), SIGIO);
            ::usleep(200);
        }
    });
    for (int load = 0; load < 20; ++load) {
        const LoadedCatalog loaded = loadCatalogFile(path);
        ASSERT_FALSE(loaded.problem.has_value()) << loaded.problem->toString().toStdString();
        ASSERT_EQ(test::firstCatalogDifference(*loaded.root, *tree), QString()) << "load " << load;
    }
    reading.store(false);
    breaker.join();
    EXPECT_FALSE(QFile::exists(corruptCatalogPath(path)));
}
