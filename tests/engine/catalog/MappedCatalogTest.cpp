#include "core/catalog/CatalogTestTrees.h"

#include "core/catalog/CatalogArchive.h"
#include "core/util/UniqueFd.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/MappedCatalog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
        // Trying to write breaks the lease: this process is told and lives on, and the writer
        // is held back until the mapping is gone.
        EXPECT_FALSE(writableNow(path));
        // Programs started meanwhile don't inherit a SIGIO set aside for the lease.
        EXPECT_FALSE(childIgnoresSigio());
        for (int pass = 0; pass < 3; ++pass) {
            mapped->handBack();
            ASSERT_EQ(mapped->bytes(), archive) << "pass " << pass;
        }
        Result<std::unique_ptr<CatalogNode>> read = unarchiveCatalog(mapped->bytes());
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(test::firstCatalogDifference(**read, *tree), QString());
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
