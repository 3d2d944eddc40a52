#include "core/archive/ArchiveError.h"
#include "core/archive/ErrorArchive.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::archive;

namespace {

constexpr int kReportedCorrupt = 0;
constexpr int kDecoded = 1;
constexpr int kOtherError = 2;
constexpr int kNoLimit = 3;
constexpr int kThrew = 4; // an exception escaped: in the engine, the end of the process

// The address space the process holds now, from /proc/self/status ("VmSize:  1234 kB").
std::uint64_t addressSpaceBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
    return 0;
}

// Runs body in a child process whose address space may grow by at most headroom bytes; answers
// the child's exit status, or 128 + the signal that ended it.
int statusInChildWithMemoryLimit(std::uint64_t headroom, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::uint64_t now = addressSpaceBytes();
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(now + headroom);
        if (now == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kNoLimit);
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(kThrew);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int decodeOutcome(const QByteArray& archive) {
    const Result<UnarchivedError> decoded = unarchiveError(archive);
    if (decoded) return kDecoded;
    return decoded.error().code() == kCorruptArchiveCode ? kReportedCorrupt : kOtherError;
}

} // namespace

TEST(ArchiveBomb, OneStringReferredToFortyThousandTimesIsCorruptWithinASmallMemoryLimit) {
    // The array holds one 60,000-character string 40,000 times: 140 KB stored, 4.8 GB copied out.
    Error error = Error::vorn(1, QStringLiteral("570217AC-DCDA-4D71-8D97-6C29F9A4FE84"));
    error.with(QStringLiteral("Details"), QVariantList(40'000, QString(60'000, QLatin1Char('b'))));
    const QByteArray bomb = archiveError(error);
    ASSERT_GT(bomb.size(), 100'000);
    ASSERT_LT(bomb.size(), 200'000);

    EXPECT_EQ(statusInChildWithMemoryLimit(64u << 20, [&bomb] { return decodeOutcome(bomb); }),
              kReportedCorrupt);
}

TEST(ArchiveBomb, RunningOutOfMemoryWhileDecodingIsACorruptArchive) {
    // Within the size a 64 MB archive may decode to, but more than the child may allocate.
    QByteArray blob(64 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7 + (i >> 12));
    Error error = Error::vorn(1, QStringLiteral("F471AE7F-7BFD-4F58-95D3-7CC98875AF12"));
    error.with(QStringLiteral("Blob"), blob);
    const QByteArray archive = archiveError(error);
    blob.clear();

    EXPECT_EQ(decodeOutcome(archive), kDecoded);
    EXPECT_EQ(
        statusInChildWithMemoryLimit(24u << 20, [&archive] { return decodeOutcome(archive); }),
        kReportedCorrupt);
}
