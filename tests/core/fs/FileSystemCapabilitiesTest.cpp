#include "core/fs/FileSystemCapabilities.h"

#include "FsTestSupport.h"
#include "support/VolumeFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::fs;

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;

FileSystemCapabilities probeFileIn(const QString& folder) {
    const QByteArray path = test::nativePath(folder + QStringLiteral("/probe"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path.constData();
    const FileSystemCapabilities held = FileSystemCapabilities::probe(fd);
    ::close(fd);
    ::unlink(path.constData());
    return held;
}

// Nothing but the step of dates differs from a volume without owners, modes and attributes.
FileSystemCapabilities bareVolume(std::int64_t dateStepNs) {
    return {false, false, false, false, false, dateStepNs};
}
} // namespace

TEST(FileSystemCapabilities, TheTypeTellsWhereItCan) {
    const struct {
        const char* what;
        std::uint32_t type;
        std::optional<FileSystemCapabilities> held;
    } cases[] = {
        {"ext4", 0xEF53, FileSystemCapabilities{}},
        {"btrfs", 0x9123683E, FileSystemCapabilities{}},
        {"vfat", 0x4D44, bareVolume(2 * kSecond)},
        {"exfat", 0x2011BAB0, bareVolume(10'000'000)},
        // A FUSE driver may serve anything, a share map every owner to one: only a probe tells.
        {"fuse", 0x65735546, std::nullopt},
        {"nfs", 0x6969, std::nullopt},
        {"tmpfs", 0x01021994, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystemCapabilities::ofType(c.type), c.held) << c.what;
}

TEST(FileSystemCapabilities, AProbeOnALocalDiskFindsEverythingKept) {
    test::TempDir dir;
    if (!test::supportsAcls(dir.path())) GTEST_SKIP() << "no access control lists in /tmp";
    EXPECT_EQ(probeFileIn(dir.path()), FileSystemCapabilities{});
}

// The drivers refuse some calls (ENOSYS, EPERM) and take others without doing anything
// (exFAT's chmod); both count as not kept. Dates come back truncated to whole seconds at least
// (FAT's to even ones).
TEST(FileSystemCapabilities, AProbeOnFatVolumesFindsNoOwnersModesOrAttributes) {
    const struct {
        const char* what;
        test::FuseFatVolume::Kind kind;
        std::int64_t dateStepNs; // at least
    } cases[] = {
        {"FAT", test::FuseFatVolume::Kind::Fat, 2 * kSecond},
        {"exFAT", test::FuseFatVolume::Kind::ExFat, kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const test::FuseFatVolume volume(dir, c.kind);
        if (volume.unavailable()) GTEST_SKIP() << volume.unavailable()->toStdString();
        const FileSystemCapabilities held = probeFileIn(volume.mountPoint());
        EXPECT_EQ(held, bareVolume(held.dateStepNs));
        EXPECT_GE(held.dateStepNs, c.dateStepNs);

        // Learned under names of the caller's, which are gone again.
        const int folder = ::open(test::nativePath(volume.mountPoint()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        FileSystemCapabilities learned = held;
        // The drivers rename only by replacing (the kernel's own FAT and exFAT don't).
        learned.renamesWithoutReplacing = false;
        EXPECT_EQ(FileSystemCapabilities::of(folder, "learning", "learned"), learned);
        EXPECT_TRUE(QDir(volume.mountPoint()).isEmpty());
        ::close(folder);
    }
}

TEST(FileSystemCapabilities, TwoRootsCompareInWhatBothHoldAndWriteOnlyWhatTheirsHolds) {
    const FileSystemCapabilities disk;
    const FileSystemCapabilities fat = bareVolume(2 * kSecond);
    EXPECT_EQ(disk.sharedWith(fat), fat);
    EXPECT_EQ(fat.sharedWith(disk), fat);
    EXPECT_EQ(disk.sharedWith(disk), disk);

    AttributeSwitches user;
    user.excludeFinderInfoXattr = true;
    EXPECT_EQ(disk.narrowed(user), user);
    const AttributeSwitches onFat = fat.narrowed(user);
    EXPECT_TRUE(onFat.dontSetOwners && onFat.dontSetModes && onFat.ignoreXattrs &&
                onFat.dontWriteACLs && onFat.excludeFinderInfoXattr);
}

TEST(FileSystemCapabilities, DatesAreOneDateWithinTheStep) {
    const struct {
        const char* what;
        std::int64_t stepNs;
        std::int64_t aSeconds, aNanoseconds, bSeconds, bNanoseconds;
        bool same;
    } cases[] = {
        {"exact, kept exactly", 1, 10, 5, 10, 5, true},
        {"a nanosecond off, kept exactly", 1, 10, 5, 10, 6, false},
        {"FAT's truncation of an odd second", 2 * kSecond, 11, 999'999'999, 10, 0, true},
        {"two seconds off on FAT", 2 * kSecond, 12, 0, 10, 0, false},
        {"across a second the other way", 2 * kSecond, 10, 0, 11, 500'000'000, true},
        {"far apart", 2 * kSecond, 4'000'000'000, 0, 10, 0, false},
        {"a second's step", kSecond, 10, 999'999'999, 10, 0, true},
        {"a second off in a second's step", kSecond, 11, 0, 10, 0, false},
    };
    for (const auto& c : cases) {
        FileSystemCapabilities held;
        held.dateStepNs = c.stepNs;
        EXPECT_EQ(held.sameDate(c.aSeconds, c.aNanoseconds, c.bSeconds, c.bNanoseconds), c.same)
            << c.what;
        EXPECT_EQ(held.sameDate(c.bSeconds, c.bNanoseconds, c.aSeconds, c.aNanoseconds), c.same)
            << c.what;
    }
    // Choices compare dates to the millisecond with a slop in whole seconds.
    const struct {
        std::int64_t stepNs;
        std::uint64_t slop;
    } slops[] = {{1, 0}, {1'000'000, 0}, {10'000'000, 1}, {kSecond, 1}, {2 * kSecond, 2}};
    for (const auto& s : slops) {
        FileSystemCapabilities held;
        held.dateStepNs = s.stepNs;
        EXPECT_EQ(held.dateSlopSeconds(), s.slop) << s.stepNs;
    }
}
