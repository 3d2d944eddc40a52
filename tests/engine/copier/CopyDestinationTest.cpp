#include "engine/copier/ForkCopier.h"

#include "CopierTestSupport.h"
#include "FsTestSupport.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::copier;

namespace {

struct ModeCase {
    const char* name;
    mode_t mode;
};

// Modes a umask takes bits off, modes without the owner's write, and set-id and sticky bits,
// which a copy gets only once its owner is in place.
constexpr ModeCase kModes[] = {
    {"plain", 0644},       {"private", 0600},  {"open to all", 0666}, {"read only", 0444},
    {"no permissions", 0}, {"set-uid", 04755}, {"set-gid", 02750},    {"sticky", 01644},
};

CopyOptions named(std::string name) {
    CopyOptions options;
    options.newName = std::move(name);
    return options;
}

struct Copied {
    mode_t mode;
    uid_t uid;
    gid_t gid;
};

Copied statOf(const QString& path) {
    const struct stat st = test::lstatOf(path);
    return Copied{st.st_mode & 07777, st.st_uid, st.st_gid};
}

} // namespace

// Many files copied into one destination kept open end as their sources are, whatever the
// umask, and no copy is left under any other name.
TEST(CopyDestination, CopiesIntoAKeptFolderGetTheirSourcesModes) {
    test::TempDir dir;
    const QString sources = dir.makeFolder(QStringLiteral("sources"));
    const QString folder = dir.makeFolder(QStringLiteral("destination"));
    const mode_t previousUmask = umask(022);
    Result<CopyDestination> destination = CopyDestination::open(test::native(folder));
    ASSERT_TRUE(destination.ok());
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        // Only root reads a file its owner may not read.
        if (geteuid() != 0 && !(c.mode & 0400)) continue;
        const QString source = dir.writeFile(QStringLiteral("sources/") + c.name, c.name);
        ASSERT_EQ(chmod(test::native(source).c_str(), c.mode), 0);
        const auto copied = qxfsCopyObject(test::native(source), *destination);
        ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
        EXPECT_EQ(copied.value(), test::native(folder + QStringLiteral("/") + c.name));
        EXPECT_EQ(statOf(folder + QStringLiteral("/") + c.name).mode, c.mode);
        EXPECT_EQ(test::readAll(folder + QStringLiteral("/") + c.name), QByteArray(c.name));
    }
    umask(previousUmask);
    EXPECT_EQ(test::folderNames(folder), test::folderNames(sources));

    // A taken name is refused and keeps what it holds.
    const auto again = qxfsCopyObject(test::native(sources + QStringLiteral("/plain")),
                                      *destination, named("private"));
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(isCopierError(again.error(), kDuplicateNameErr));
    EXPECT_EQ(test::readAll(folder + QStringLiteral("/private")), QByteArray("private"));
    EXPECT_EQ(test::folderNames(folder), test::folderNames(sources));
}

// As root, copies of another user's files become theirs, and their set-id bits come only after
// the owner: never a set-uid file of root's, not even for a moment under a name.
TEST(CopyDestination, AsRootCopiesTakeTheirOwnersBeforeTheirSetIdBits) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString folder = dir.makeFolder(QStringLiteral("destination"));
    Result<CopyDestination> destination = CopyDestination::open(test::native(folder));
    ASSERT_TRUE(destination.ok());
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        const QString source = dir.writeFile(QStringLiteral("sources/") + c.name, c.name);
        ASSERT_EQ(lchown(test::native(source).c_str(), test::nobodyUid(), test::nobodyGid()), 0);
        ASSERT_EQ(chmod(test::native(source).c_str(), c.mode), 0);
        for (const bool kept : {true, false}) {
            const std::string name = std::string(c.name) + (kept ? " kept" : " by path");
            const auto copied =
                kept ? qxfsCopyObject(test::native(source), *destination, named(name))
                     : qxfsCopyObject(test::native(source), test::native(folder), named(name));
            ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
            const Copied copy = statOf(QString::fromStdString(copied.value()));
            EXPECT_EQ(copy.mode, c.mode) << name;
            EXPECT_EQ(copy.uid, test::nobodyUid()) << name;
            EXPECT_EQ(copy.gid, test::nobodyGid()) << name;
        }
    }
}

// A folder that refuses new files (locked) fails each way of copying into it with the refusal,
// naming the copy that couldn't be made, and nothing is left in it.
TEST(CopyDestination, AFolderThatRefusesNewFilesNamesTheCopyInTheError) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("source"), "data");
    const QString folder = dir.makeFolder(QStringLiteral("locked"));
    test::setFileFlags(folder, FS_IMMUTABLE_FL, true);
    Result<CopyDestination> destination = CopyDestination::open(test::native(folder));
    ASSERT_TRUE(destination.ok());
    const auto openCopy = [&](const std::string& name) -> Status {
        Result<fs::ItemAttributes> snapshot = fs::ItemAttributes::fromNativePath(
            test::native(source).c_str(), fs::AttributeSwitches{});
        if (!snapshot) return snapshot.error();
        UniqueFd opened(::open(test::native(source).c_str(), O_RDONLY | O_CLOEXEC));
        Result<UniqueFd> started = startCopyInto(*snapshot, *destination, name);
        if (!started) return started.error();
        return copyOpenFileInto(std::move(opened), std::move(*started), 4, *snapshot,
                                *destination, name, fs::AttributeSwitches{});
    };
    const struct {
        const char* way;
        std::function<Status(const std::string&)> copy;
    } ways[] = {
        {"by path", [&](const std::string& name) -> Status {
             const auto copied =
                 qxfsCopyObject(test::native(source), test::native(folder), named(name));
             return copied ? Status() : Status(copied.error());
         }},
        {"kept folder", [&](const std::string& name) -> Status {
             const auto copied = qxfsCopyObject(test::native(source), *destination, named(name));
             return copied ? Status() : Status(copied.error());
         }},
        {"open source", openCopy},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const std::string name = std::string("copy ") + w.way;
        const Status copied = w.copy(name);
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().domain(), errorDomain::posix);
        EXPECT_EQ(copied.error().code(), EPERM);
        EXPECT_EQ(copied.error().userInfo().value(QStringLiteral("path")).toString(),
                  folder + QStringLiteral("/") + QString::fromStdString(name));
    }
    test::setFileFlags(folder, FS_IMMUTABLE_FL, false);
    EXPECT_TRUE(test::folderNames(folder).isEmpty());
}

// A folder that hands down an access control list, or its group, gives new files more than the
// umask says: the copies still end as their sources are.
TEST(CopyDestination, InheritedListsAndGroupsDontChangeTheCopiesModes) {
    test::TempDir dir;
    const QString withList = dir.makeFolder(QStringLiteral("with list"));
    const QString withGroup = dir.makeFolder(QStringLiteral("with group"));
    // As root the folder's group is another than the source's.
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(test::native(withGroup).c_str(), uid_t(-1), test::nobodyGid()), 0);
    }
    ASSERT_EQ(chmod(test::native(withGroup).c_str(), 02775), 0);
    std::vector<QString> folders{withGroup};
    if (test::supportsAcls(dir.path())) {
        test::setAclText(withList, "u::rwx,g::rwx,o::rwx", true);
        folders.push_back(withList);
    }
    const QString source = dir.writeFile(QStringLiteral("source"), "data");
    ASSERT_EQ(chmod(test::native(source).c_str(), 0640), 0);
    const struct stat sourceStat = test::lstatOf(source);
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        Result<CopyDestination> destination = CopyDestination::open(test::native(folder));
        ASSERT_TRUE(destination.ok());
        const auto copied = qxfsCopyObject(test::native(source), *destination);
        ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
        const Copied copy = statOf(QString::fromStdString(copied.value()));
        EXPECT_EQ(copy.mode, 0640u);
        if (geteuid() == 0) {
            EXPECT_EQ(copy.gid, sourceStat.st_gid);
        }
    }
}

// A file system mounted to give new files their folder's group does so without the folder's
// set-gid bit: a copy there still ends with its source's group.
TEST(CopyDestination, AFolderWhoseFileSystemHandsDownItsGroupStillGivesCopiesTheirSourcesGroup) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString image =
        test::makeExt4Image(dir, QStringLiteral("grpid.img"), test::freshFileSystemUuid());
    test::ImageGuard imageGuard(image);
    const QString mountPoint = dir.makeFolder(QStringLiteral("mnt"));
    test::MountPointGuard mountGuard(mountPoint);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("loop,grpid"), image, mountPoint});
    const std::string folder = test::native(mountPoint) + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
    ASSERT_EQ(lchown(folder.c_str(), uid_t(-1), test::nobodyGid()), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    const QString source = dir.writeFile(QStringLiteral("source"), "data");
    ASSERT_EQ(lchown(test::native(source).c_str(), 0, 0), 0);

    Result<CopyDestination> destination = CopyDestination::open(folder);
    ASSERT_TRUE(destination.ok());
    const auto copied = qxfsCopyObject(test::native(source), *destination);
    ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
    EXPECT_EQ(statOf(QString::fromStdString(copied.value())).gid, 0u);
}

// A folder seen twice: as it is, and through a FUSE mount of it.
class CopyDestinationOnFuse : public testing::Test {
protected:
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        below_ = dir_.makeFolder(QStringLiteral("below"));
        fuse_ = dir_.makeFolder(QStringLiteral("fuse"));
        unmount_.emplace(fuse_);
        if (std::optional<QString> whyNot = test::mountFuseView(below_, fuse_))
            GTEST_SKIP() << whyNot->toStdString();
    }

    test::TempDir dir_;
    QString below_;
    QString fuse_;
    std::optional<test::MountPointGuard> unmount_;
};

// A new file's owner is guessed only on a local file system: a server or a FUSE mount may
// give it another (root squashed, an owner forced by the mount).
TEST_F(CopyDestinationOnFuse, ANewFilesOwnerIsNeverGuessedOnAFuseFileSystem) {
    Result<CopyDestination> local = CopyDestination::open(test::native(below_));
    Result<CopyDestination> remote = CopyDestination::open(test::native(fuse_));
    ASSERT_TRUE(local.ok() && remote.ok());
    EXPECT_TRUE(local->newFileState(0644).has_value());
    EXPECT_FALSE(remote->newFileState(0644).has_value());
}

// A file system that makes no files without a name (FUSE here) is asked once for the process:
// a folder opened afresh on that device knows it already, one on another device does not, and
// copies there still arrive whole under their names.
TEST_F(CopyDestinationOnFuse, AFileSystemsRefusalOfUnnamedFilesIsRememberedForItsDevice) {
    const QString source = dir_.writeFile(QStringLiteral("source"), "data");

    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const auto copied = test::copyInto(source, fuse_, QString::fromLatin1(name));
        ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
        EXPECT_EQ(test::readAll(QString::fromStdString(copied.value())), QByteArray("data"));
        Result<CopyDestination> again =
            CopyDestination::open(test::native(fuse_), CopyDestination::Use::Once);
        ASSERT_TRUE(again.ok());
        EXPECT_TRUE(again->refusesUnnamedFiles());
    }
    Result<CopyDestination> elsewhere =
        CopyDestination::open(test::native(dir_.path()), CopyDestination::Use::Once);
    ASSERT_TRUE(elsewhere.ok());
    EXPECT_FALSE(elsewhere->refusesUnnamedFiles());
    EXPECT_EQ(test::folderNames(below_),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}
