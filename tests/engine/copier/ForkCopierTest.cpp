/*
 * Runs qxfsCopyObject, directly or through test::copyInto, against real files in a temporary
 * folder and reads the results back from disk. One group of tests covers what a copy carries over:
 * data, extended attributes, dates, modes, links, fifos and the immutable flag. Another covers a
 * destination name that is already taken, under the default action and under Replace, with the
 * callback as the point where the old object must still be in place. The rest cover refused
 * arguments and a full disk. Several tests end by listing the whole destination folder, so a stray
 * temporary or set-aside object fails them too.
 */
#include "engine/copier/ForkCopier.h"

#include "CopierTestSupport.h"
#include "FsTestSupport.h"
#include "core/fs/XattrNames.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace vorn;
using namespace vorn::copier;

namespace {
// Only the duplicate action differs from the defaults; with untouched options a taken name ends in
// kDuplicateNameErr.
CopyOptions replacing() {
    CopyOptions options;
    options.dupeAction = DupeAction::Replace;
    return options;
}

// Looks at the names directly in the folder, not deeper. The hyphen in the prefix matters: a plain
// ".DeleteMe" is not counted as a leftover.
bool hasLeftovers(const QString& folder) {
    for (const QString& name : test::folderNames(folder))
        if (name.endsWith(QStringLiteral(".tmpvorncopy")) ||
            name.startsWith(QStringLiteral(".DeleteMe-")))
            return true;
    return false;
}
} // namespace

TEST(ForkCopier, FileGetsDataResourceForkAndAttributes) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = dir.writeFile(QStringLiteral("source.txt"), "the data fork");
    test::setXattr(source, fs::xattrName::kResourceFork.data(), "the resource fork");
    test::setXattr(source, "user.tag", "blue");
    // Carries the Finder's "has been inited" flag, which a copy drops so it is placed anew.
    test::setXattr(source, fs::xattrName::kFinderInfo.data(),
                   test::finderInfoBytes("TEXT", "ttxt", 0x0100 | 0x000C));
    chmod(test::native(source).c_str(), 0640);
    // Access time comes first, modification time second. Both lie years back and carry
    // nanoseconds, so a copy that kept the moment of its own making, or whole seconds only, would
    // not match. They are set after the content, since a later write would move the modification
    // time.
    const timespec times[2] = {{1'500'000'000, 5}, {1'400'000'000, 7}};
    utimensat(AT_FDCWD, test::native(source).c_str(), times, AT_SYMLINK_NOFOLLOW);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));

    // No newName is given, so the copy takes the source's own name inside the destination folder.
    CopyOptions options;
    options.switches = fs::AttributeSwitches{};
    const auto copied =
        copier::qxfsCopyObject(test::native(source), test::native(destination), options);
    ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
    const QString copy = destination + QStringLiteral("/source.txt");
    EXPECT_EQ(copied.value(), test::native(copy));
    EXPECT_EQ(test::readAll(copy), QByteArray("the data fork"));
    EXPECT_EQ(test::xattr(copy, fs::xattrName::kResourceFork.data()),
              QByteArray("the resource fork"));
    const fs::ItemAttributes before = test::capture(source);
    const fs::ItemAttributes after = test::capture(copy);
    EXPECT_TRUE(after.sameAttributesAs(before, {}));
    EXPECT_EQ(after.xattrs(), before.xattrs());
    EXPECT_EQ(after.catalogInfo().contentModDate, before.catalogInfo().contentModDate);
    // The source's flags are 0x0100 | 0x000C = 0x010C; the copy has lost 0x0100 and kept the other
    // bits.
    EXPECT_EQ(after.catalogInfo().finderInfo.finderFlags(), 0x000C);
    EXPECT_EQ(after.hfsType(), before.hfsType());
    EXPECT_EQ(test::folderNames(destination), QStringList{QStringLiteral("source.txt")});
}

// Large enough for several chunks; from tmpfs the in-kernel copy is refused across file
// systems and the copy buffer carries the data.
TEST(ForkCopier, LargeFilesCopyByteForByteOnEveryPath) {
    test::TempDir dir;
    // The three extra bytes make 20,971,523, which is no multiple of any larger power of two, so a
    // copy in chunks of such a size must also handle a short last one.
    const QByteArray data = test::patternBytes(20 * 1024 * 1024 + 3);
    const QString onDisk = dir.writeFile(QStringLiteral("big"), data);
    // mkdtemp writes the final name into this array, so it has to be writable, and the lines below
    // read the folder's path from it. Where the folder can't be made, the test goes on with the
    // source on disk alone.
    char shmPattern[] = "/dev/shm/vorn-copier-XXXXXX";
    const bool haveShm = mkdtemp(shmPattern) != nullptr;
    std::vector<QString> sources{onDisk};
    if (haveShm) {
        const QString onShm = QString::fromLocal8Bit(shmPattern) + QStringLiteral("/big");
        QFile file(onShm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closing flushes what QFile still buffers; the copy opens the file by its path and would
        // otherwise find it short.
        file.close();
        sources.push_back(onShm);
    }
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        // Each source gets a folder of its own, named after the hash of its path. Both copies are
        // called "big", and under the default action the second would be refused in a shared
        // folder.
        const QString destination =
            dir.makeFolder(QStringLiteral("to-") + QString::number(qHash(source)));
        const auto copied = test::copyInto(source, destination, QStringLiteral("big"));
        ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
        EXPECT_TRUE(test::readAll(QString::fromStdString(copied.value())) == data);
    }
    // This folder lies outside dir, so the temporary folder's own cleanup doesn't reach it.
    if (haveShm) QDir(QString::fromLocal8Bit(shmPattern)).removeRecursively();
}

TEST(ForkCopier, StandardActionRefusesATakenName) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("a/file"), "new");
    const QString existing = dir.writeFile(QStringLiteral("b/file"), "old");
    const auto copied =
        test::copyInto(source, dir.filePath(QStringLiteral("b")), QStringLiteral("file"));
    ASSERT_FALSE(copied.ok());
    EXPECT_TRUE(isCopierError(copied.error(), kDuplicateNameErr));
    EXPECT_EQ(test::readAll(existing), QByteArray("old"));
    EXPECT_EQ(test::folderNames(dir.filePath(QStringLiteral("b"))),
              QStringList{QStringLiteral("file")});
}

// The callback runs once the copy is whole and before it takes the name: the old file is still
// there, and a failure then leaves it there.
TEST(ForkCopier, ReplaceKeepsTheOldFileUntilTheNewOneIsWhole) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("a/file"), "new contents");
    const QString folder = dir.makeFolder(QStringLiteral("b"));
    const QString existing = dir.writeFile(QStringLiteral("b/file"), "old contents");

    // The callback's answer decides the outcome: 0 lets the copy take the name, while 42 stops it
    // and comes back as the error's code.
    for (const int answer : {0, 42}) {
        SCOPED_TRACE(answer);
        // Filled in by the callback. Had it not run, this would still be empty and the comparison
        // with "old contents" would fail.
        QByteArray seenAtTheName;
        std::string copyPath;
        CopyOptions options = replacing();
        options.callback = [&](const CopiedObject& object) {
            seenAtTheName = test::readAll(existing);
            copyPath = object.path;
            EXPECT_EQ(object.name, "file");
            EXPECT_EQ(object.depth, 0);
            return answer;
        };
        const auto copied = test::copyInto(source, folder, QStringLiteral("file"), options);
        EXPECT_EQ(seenAtTheName, QByteArray("old contents"));
        EXPECT_NE(copyPath, test::native(existing));
        if (answer == 0) {
            ASSERT_TRUE(copied.ok());
            EXPECT_EQ(test::readAll(existing), QByteArray("new contents"));
        } else {
            ASSERT_FALSE(copied.ok());
            EXPECT_TRUE(isCopierError(copied.error(), answer));
            EXPECT_EQ(test::readAll(existing), QByteArray("old contents"));
        }
        EXPECT_EQ(test::folderNames(folder), QStringList{QStringLiteral("file")});
        // After the pass with 0 the name holds "new contents"; the pass with 42 needs the old text
        // back to show that a failure leaves it alone.
        dir.writeFile(QStringLiteral("b/file"), "old contents");
    }
}

// Setting the old object aside never takes the place of an unrelated ".DeleteMe".
TEST(ForkCopier, ReplaceNeverOverwritesAnExistingDeleteMe) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("a/file"), "new");
    const QString folder = dir.makeFolder(QStringLiteral("b"));
    dir.writeFile(QStringLiteral("b/file"), "old");
    const QString bystander = dir.writeFile(QStringLiteral("b/.DeleteMe"), "keep me");

    ASSERT_TRUE(test::copyInto(source, folder, QStringLiteral("file"), replacing()).ok());
    EXPECT_EQ(test::readAll(bystander), QByteArray("keep me"));
    EXPECT_EQ(test::readAll(folder + QStringLiteral("/file")), QByteArray("new"));
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ(test::folderNames(folder),
              (QStringList{QStringLiteral(".DeleteMe"), QStringLiteral("file")}));
}

TEST(ForkCopier, ReplacedFolderGoesOnlyOnceTheCopyIsInPlace) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("a/name"), "a file now");
    const QString folder = dir.makeFolder(QStringLiteral("b"));
    // A rename can't put a file over a folder, so the old tree has to leave the name first and be
    // removed, with all it holds, afterwards.
    dir.writeFile(QStringLiteral("b/name/inside/deep"), "old tree");
    ASSERT_TRUE(test::copyInto(source, folder, QStringLiteral("name"), replacing()).ok());
    EXPECT_EQ(test::readAll(folder + QStringLiteral("/name")), QByteArray("a file now"));
    EXPECT_FALSE(hasLeftovers(folder));
}

// Links are copied as links, never followed and never encrypted (a link can't hold ciphertext).
TEST(ForkCopier, LinksAndFifosAreMadeAnew) {
    test::TempDir dir;
    const QString folder = dir.makeFolder(QStringLiteral("b"));
    const QString link = dir.filePath(QStringLiteral("link"));
    // The target doesn't exist, so a copy that followed the link would fail instead of making a
    // link.
    ASSERT_EQ(symlink("../outside/target", test::native(link).c_str()), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(test::native(fifo).c_str(), 0640), 0);

    for (const CryptMode mode : {CryptMode::None, CryptMode::Encrypt}) {
        // The second pass finds the link and the fifo of the first under the same names, which the
        // default action would refuse.
        CopyOptions options = replacing();
        options.cryptMode = mode;
        options.password = "pw";
        ASSERT_TRUE(test::copyInto(link, folder, QStringLiteral("link"), options).ok());
        ASSERT_TRUE(test::copyInto(fifo, folder, QStringLiteral("fifo"), options).ok());
        // symLinkTarget resolves a relative target from the link's own folder. Seen from "b",
        // "../outside/target" leads to "outside/target" in the temporary folder, so this path
        // comes out only if the link's text was copied unchanged.
        EXPECT_EQ(QFile::symLinkTarget(folder + QStringLiteral("/link")),
                  dir.filePath(QStringLiteral("outside/target")));
        EXPECT_TRUE(S_ISLNK(test::lstatOf(folder + QStringLiteral("/link")).st_mode));
        const struct stat st = test::lstatOf(folder + QStringLiteral("/fifo"));
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // The mask drops the file type bits and leaves the permissions, which must be the source's
        // 0640.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST(ForkCopier, RefusesMissingAndWrongArguments) {
    test::TempDir dir;
    const std::string file = test::native(dir.writeFile(QStringLiteral("file"), "x"));
    const std::string folder = test::native(dir.makeFolder(QStringLiteral("folder")));
    // Arguments that are malformed in themselves give kParamErr: an empty source or destination, a
    // new name with a slash, or "..". A destination that is a file has its own code, and paths
    // that don't exist keep the system's ENOENT in the posix domain. An empty name is no error; it
    // stands for the source's own name.
    const struct {
        std::string source, destination, name;
        QString domain;
        int code;
    } cases[] = {
        {"", folder, "", errorDomain::osStatus, kParamErr},
        {file, "", "", errorDomain::osStatus, kParamErr},
        {file, folder, "a/b", errorDomain::osStatus, kParamErr},
        {file, folder, "..", errorDomain::osStatus, kParamErr},
        {file, file, "", errorDomain::osStatus, kNotAFolderErr},
        {file + "-missing", folder, "", errorDomain::posix, ENOENT},
        {file, folder + "/missing", "", errorDomain::posix, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination + " as " + c.name);
        CopyOptions options;
        options.newName = c.name;
        options.switches = fs::AttributeSwitches{};
        const auto copied = copier::qxfsCopyObject(c.source, c.destination, options);
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().domain(), c.domain);
        EXPECT_EQ(copied.error().code(), c.code);
    }
    // Checked once after all rows, so none of the refused copies may have left anything in the
    // folder.
    EXPECT_TRUE(test::folderNames(QString::fromStdString(folder)).isEmpty());
}

// A full disk: the reservation's failure is passed over, the write's is the copy's, and
// nothing is left behind.
TEST(ForkCopier, FullDiskFailsTheCopyAndLeavesNothing) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString source =
        dir.writeFile(QStringLiteral("big"), test::patternBytes(9 * 1024 * 1024));
    const QString small = dir.makeFolder(QStringLiteral("small"));
    // A file system of 1 MiB is mounted over the folder, and the source holds 9 MiB, so the data
    // can't fit.
    ASSERT_EQ(mount("tmpfs", test::native(small).c_str(), "tmpfs", 0, "size=1m"), 0)
        << strerror(errno);
    const auto copied = test::copyInto(source, small, QStringLiteral("big"));
    // The listing must come before the unmount: afterwards the path shows the empty folder
    // underneath, and the check would pass whatever the copy had left. The unmount in turn comes
    // before the assertions, because a failing ASSERT returns at once and would leave the file
    // system mounted.
    const QStringList left = test::folderNames(small);
    umount(test::native(small).c_str());
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().domain(), errorDomain::posix);
    EXPECT_EQ(copied.error().code(), ENOSPC);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// Only a privileged process may set the immutable flag; the copy gets it once it is in place.
TEST(ForkCopier, LockedSourcesGiveLockedCopies) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("source/file"), "locked");
    const QString folder = dir.filePath(QStringLiteral("source"));
    // The flags go on only after the file is written, since an immutable file can't be changed and
    // an immutable folder takes no new entries.
    test::setFileFlags(file, FS_IMMUTABLE_FL, true);
    test::setFileFlags(folder, FS_IMMUTABLE_FL, true);
    const QString destination = dir.makeFolder(QStringLiteral("destination"));
    dir.writeFile(QStringLiteral("destination/file"), "replaced");

    const auto copiedFile = test::copyInto(file, destination, QStringLiteral("file"), replacing());
    // The name "folder" is still free, so the default action is enough here; the file above needs
    // Replace because "destination/file" exists.
    const auto copiedFolder = test::copyInto(folder, destination, QStringLiteral("folder"));
    ASSERT_TRUE(copiedFile.ok()) << copiedFile.error().toString().toStdString();
    ASSERT_TRUE(copiedFolder.ok()) << copiedFolder.error().toString().toStdString();
    EXPECT_EQ(test::readAll(destination + QStringLiteral("/file")), QByteArray("locked"));
    EXPECT_TRUE(test::fileFlags(destination + QStringLiteral("/file")) & FS_IMMUTABLE_FL);
    EXPECT_TRUE(test::fileFlags(destination + QStringLiteral("/folder")) & FS_IMMUTABLE_FL);
    // The file inside is locked as well as its folder. As a locked folder accepts no entries, the
    // copied folder can have received its flag only after this file was in it.
    EXPECT_TRUE(test::fileFlags(destination + QStringLiteral("/folder/file")) & FS_IMMUTABLE_FL);
    EXPECT_EQ(test::folderNames(destination),
              (QStringList{QStringLiteral("file"), QStringLiteral("folder")}));
}
