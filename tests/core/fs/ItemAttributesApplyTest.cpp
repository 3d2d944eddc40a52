/*
 * Checks that a snapshot of one item's metadata, written onto another item by path, by descriptor
 * or through copyAttributes, makes the two compare equal, and that switches, links, locks and
 * missing rights change the outcome as intended. Most tests build a source, capture it, apply the
 * snapshot to a copy in a temporary folder and then look at the copy twice: through a fresh
 * capture and through raw system calls, so that a mistake shared by reading and writing can't
 * hide. Tests skip themselves where root, attributes or lists are needed but not available. Work
 * done as another account runs in a child process that hands back only true or false.
 */
#include "core/fs/ItemAttributes.h"

#include "FsTestSupport.h"
#include "core/fs/XattrNames.h"
#include "core/util/UserDefaults.h"
#include "support/Skip.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::fs;

using test::capture;
using test::finderInfoBytes;
using test::lstatOf;
using test::nativePath;

namespace {
// Carries only the bytes, so whatever metadata the copy later shares with the source was put there
// by the call under test.
void copyData(const QString& from, const QString& to) {
    QFile source(from);
    QFile destination(to);
    if (!source.open(QIODevice::ReadOnly) || !destination.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot copy data");
    destination.write(source.readAll());
}

void setTimes(const QString& path, timespec atime, timespec mtime) {
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {atime, mtime};
    utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// A source file with every kind of metadata a copy must carry.
QString makeRichSource(const test::TempDir& dir, bool withAcl) {
    const QString source = dir.writeFile(QStringLiteral("source"), "contents");
    test::setXattr(source, "user.tag", "blue");
    test::setXattr(source, "user.xdg.comment", "a comment");
    test::setXattr(source, "user.com.apple.FinderInfo", finderInfoBytes("TEXT", "ttxt"));
    test::setXattr(source, "user.com.apple.ResourceFork", "the fork");
    if (withAcl) test::setAclText(source, "u::rw-,u:0:r--,g::r--,m::r--,o::---");
    // On a file with an access list the group bits of the mode are the list's mask. 0640 gives
    // r--, the same as m::r-- above, so the list stays as it was set.
    chmod(nativePath(source).constData(), 0640);
    // The two dates differ, so swapping them would show. Their nanoseconds are no whole number of
    // catalog units (0.123456789 s is about 8090.74 of 65535), so a date that went through the
    // catalog form would show too.
    setTimes(source, {1'500'000'000, 123'456'789}, {1'400'000'000, 987'654'321});
    return source;
}
} // namespace

TEST(ItemAttributesApply, CopiedFileComparesEqualAndStaysEqualAfterReading) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const bool acls = test::supportsAcls(dir.path());
    const QString source = makeRichSource(dir, acls);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    copyData(source, copy);

    const ItemAttributes s = capture(source);
    ASSERT_TRUE(s.applyTo(nativePath(copy).constData(), {}).ok());
    const ItemAttributes c = capture(copy);
    // The overall comparison is followed by checks of the single values, because it is looser than
    // they are: further down it must also accept a copy whose access date has moved.
    EXPECT_TRUE(s.sameAttributesAs(c, {}));
    EXPECT_EQ(c.xattrs(), s.xattrs());
    EXPECT_EQ(c.acl(), s.acl());
    if (acls) {
        EXPECT_EQ(test::aclText(copy), test::aclText(source));
    }
    // The comment is read from the user.xdg.comment attribute that makeRichSource sets.
    EXPECT_EQ(*c.comments(), QStringLiteral("a comment"));
    EXPECT_EQ(c.catalogInfo().finderInfo, s.catalogInfo().finderInfo);
    EXPECT_EQ(c.mode(), s.mode());
    // To the nanosecond, not only to the catalog's unit.
    EXPECT_EQ(c.catalogInfo().contentModDate, s.catalogInfo().contentModDate);
    EXPECT_EQ(c.catalogInfo().accessDate, s.catalogInfo().accessDate);
    // The creation date is held only to the catalog's unit, unlike the two dates above.
    EXPECT_EQ(c.catalogInfo().createDate.toUTCDateTime(),
              s.catalogInfo().createDate.toUTCDateTime());

    // Reading may move the copy's access date, depending on how the file system is mounted. The
    // copy must still count as equal, or opening it once would make it look changed.
    QFile reader(copy);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    reader.readAll();
    reader.close();
    EXPECT_TRUE(s.sameAttributesAs(capture(copy), {}));
}

TEST(ItemAttributesApply, ResourceForkIsNeverCopiedAsAnAttribute) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, false);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "");
    ItemAttributes s = capture(source);
    // Not even when a caller puts it into the set: the fork copier carries forks.
    s.xattrs().set(xattrName::kResourceFork, "sneaked in");
    ASSERT_TRUE(s.applyTo(nativePath(copy).constData(), {}).ok());
    EXPECT_FALSE(test::xattr(copy, "user.com.apple.ResourceFork"));
    // An ordinary attribute did arrive, so the fork is absent because it was left out and not
    // because nothing was written.
    EXPECT_TRUE(test::xattr(copy, "user.tag"));
}

TEST(ItemAttributesApply, FinderInformationStaysBehindWhenExcluded) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, false);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "");
    // The defaults are shared by the whole process, so the value is set just long enough for
    // current() to read it. It is removed before the first assertion, which could leave the test
    // early and pass the setting on to later tests.
    UserDefaults::standard().setValue(AttributeSwitches::kExcludeFinderInfoXattrKey,
                                      QStringLiteral("YES"));
    const AttributeSwitches switches = AttributeSwitches::current();
    UserDefaults::standard().removeValue(AttributeSwitches::kExcludeFinderInfoXattrKey);
    ASSERT_TRUE(switches.excludeFinderInfoXattr);

    // Excluded on the way in, and on the way out for a snapshot taken without the switch.
    ASSERT_TRUE(capture(source, switches).applyTo(nativePath(copy).constData(), switches).ok());
    EXPECT_FALSE(test::xattr(copy, "user.com.apple.FinderInfo"));
    ASSERT_TRUE(capture(source).applyTo(nativePath(copy).constData(), switches).ok());
    EXPECT_FALSE(test::xattr(copy, "user.com.apple.FinderInfo"));
    EXPECT_TRUE(test::xattr(copy, "user.tag"));
}

TEST(ItemAttributesApply, IgnoredAttributesAndListsAreNotWritten) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    VORN_SKIP_UNLESS_ACLS(dir.path());
    const QString source = makeRichSource(dir, true);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "");
    AttributeSwitches switches;
    switches.ignoreXattrs = true;
    switches.dontWriteACLs = true;
    // The snapshot is taken without switches and so holds the attributes and the list; it is the
    // write that has to leave them out.
    ASSERT_TRUE(capture(source).applyTo(nativePath(copy).constData(), switches).ok());
    EXPECT_FALSE(test::xattr(copy, "user.tag"));
    EXPECT_FALSE(test::xattr(copy, "system.posix_acl_access"));
    // Catalog information is no plain attribute: it still travels.
    EXPECT_EQ(capture(copy).hfsType(), fourCharCode("TEXT"));
    // The mode comes across even though the list, whose mask shares the group bits, is held back.
    EXPECT_EQ(lstatOf(copy).st_mode & 07777, 0640u);
}

TEST(ItemAttributesApply, ToADescriptorOfANewFile) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, test::supportsAcls(dir.path()));
    const ItemAttributes s = capture(source);
    const QByteArray copy = nativePath(dir.filePath(QStringLiteral("new.tmpvorncopy")));
    // O_EXCL makes sure the file is new. It starts at 0600, so the source's 0640 can only come
    // from the snapshot.
    const int fd = open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The contents go in before the attributes, because a later write would move the modification
    // date just set.
    ASSERT_EQ(write(fd, "contents", 8), 8);
    const Status applied = s.applyToDescriptor(fd, copy.constData(), {});
    // Closed before the result is asserted, so that a failure doesn't leave the descriptor open.
    close(fd);
    ASSERT_TRUE(applied.ok()) << applied.error().toString().toStdString();
    const ItemAttributes c = capture(QFile::decodeName(copy));
    EXPECT_TRUE(s.sameAttributesAs(c, {}));
    EXPECT_EQ(c.xattrs(), s.xattrs());
    EXPECT_EQ(c.acl(), s.acl());
    EXPECT_EQ(c.catalogInfo().contentModDate, s.catalogInfo().contentModDate);
}

TEST(ItemAttributesApply, ToASymlinkLeavesItsTargetAlone) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, test::supportsAcls(dir.path()));
    const QString target = dir.writeFile(QStringLiteral("target"), "target");
    // The target's mode, dates and attribute names all differ from the source's (0604 against
    // 0640, second 2'000'000 against 1'400'000'000), so anything written through the link would
    // show.
    chmod(nativePath(target).constData(), 0604);
    setTimes(target, {1'000'000, 0}, {2'000'000, 0});
    const QString link = dir.filePath(QStringLiteral("link"));
    // The relative target is resolved from the link's own folder, so the link isn't dangling and a
    // call that followed it would reach the file.
    ASSERT_EQ(symlink("target", nativePath(link).constData()), 0);
    const struct stat before = lstatOf(target);
    const QStringList namesBefore = test::xattrNames(target);

    ItemAttributes s = capture(source);
    // Setting the lock takes root; for other users the snapshot stays unlocked and the rest of the
    // test still holds.
    s.setLocked(geteuid() == 0);
    const Status applied = s.applyTo(nativePath(link).constData(), {});
    EXPECT_TRUE(applied.ok()) << applied.error().toString().toStdString();

    // Only the target is compared here, with the state recorded before the call.
    const struct stat after = lstatOf(target);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(test::xattrNames(target), namesBefore);
    EXPECT_FALSE(capture(target).isLocked());
    // The link itself took its dates.
    EXPECT_EQ(lstatOf(link).st_mtim.tv_sec, 1'400'000'000);
    EXPECT_EQ(capture(link).kind(), ItemKind::Link);
}

TEST(ItemAttributesApply, FolderListsAndDates) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_ACLS(dir.path());
    const QString source = dir.makeFolder(QStringLiteral("source"));
    // A folder has two lists: the default one, which new children inherit, and the access one,
    // which guards the folder itself. They get different entries so that writing one in place of
    // the other would show.
    test::setAclText(source, "u::rwx,g::r-x,g:0:rwx,m::rwx,o::---", true);
    test::setAclText(source, "u::rwx,u:0:r-x,g::r-x,m::r-x,o::---");
    const QString copy = dir.makeFolder(QStringLiteral("copy"));
    const ItemAttributes s = capture(source);
    ASSERT_TRUE(s.applyTo(nativePath(copy).constData(), {}).ok());
    EXPECT_EQ(test::aclText(copy, true), test::aclText(source, true));
    EXPECT_EQ(test::aclText(copy), test::aclText(source));
    // A folder's modification date is not written: the run fills it afterwards.
    dir.writeFile(QStringLiteral("copy/new child"), "");
    // The new child has just moved the copy's modification date, and the folders must compare
    // equal all the same.
    EXPECT_TRUE(s.sameAttributesAs(capture(copy), {}));
}

TEST(ItemAttributesApply, PackagesTakeTheirModificationDate) {
    test::TempDir dir;
    // The .app ending makes these folders packages. Unlike an ordinary folder, a package gets its
    // modification date from the snapshot.
    const QString source = dir.makeFolder(QStringLiteral("Source.app"));
    setTimes(source, {1'000'000, 0}, {1'234'567, 0});
    const QString copy = dir.makeFolder(QStringLiteral("Copy.app"));
    ASSERT_TRUE(capture(source).applyTo(nativePath(copy).constData(), {}).ok());
    EXPECT_EQ(lstatOf(copy).st_mtim.tv_sec, 1'234'567);
}

TEST(ItemAttributesApply, CopyAttributesKeepsItsOwnPathAndWrites) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, false);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "contents");
    ItemAttributes c = capture(copy);
    // Noted before the call, because copyAttributes changes the object as well as the file: it
    // takes over the source's metadata but must keep its own identity.
    const ino_t ownInode = c.inode();
    ASSERT_TRUE(c.copyAttributes(capture(source), {}).ok());
    EXPECT_EQ(c.path(), copy);
    EXPECT_EQ(c.inode(), ownInode);
    // Read from the disk and not from c, which shows that the call wrote the file and didn't only
    // update the object.
    EXPECT_EQ(test::xattr(copy, "user.tag"), QByteArray("blue"));
    EXPECT_TRUE(capture(source).sameAttributesAs(capture(copy), {}));
}

TEST(ItemAttributesApply, OwnersAreSetUnlessSwitchedOff) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("source"), "");
    ASSERT_EQ(chown(nativePath(source).constData(), test::nobodyUid(), test::nobodyGid()), 0);
    // The mode is set after the owner; the other way round, chown would turn 04755 into 0755 and
    // the test would have no bit to follow.
    chmod(nativePath(source).constData(), 04755); // a set-id bit that a change of owner clears
    const QString copy = dir.writeFile(QStringLiteral("copy"), "");
    const ItemAttributes s = capture(source);

    AttributeSwitches keepOwners;
    keepOwners.dontSetOwners = true;
    ASSERT_TRUE(s.applyTo(nativePath(copy).constData(), keepOwners).ok());
    EXPECT_EQ(lstatOf(copy).st_uid, 0u);
    // Root's copy of nobody's program would run as root: it goes without the bit.
    EXPECT_EQ(lstatOf(copy).st_mode & 07777, 0755u);
    // Compared with default switches, owners count, so a copy that stayed root's is still
    // different.
    EXPECT_FALSE(s.sameAttributesAs(capture(copy), {}));

    ASSERT_TRUE(s.applyTo(nativePath(copy).constData(), {}).ok());
    EXPECT_EQ(lstatOf(copy).st_uid, test::nobodyUid());
    EXPECT_EQ(lstatOf(copy).st_gid, test::nobodyGid());
    // The file has just changed hands from root to nobody, which clears the bit, so it can only be
    // here if the mode was written after the owner.
    EXPECT_EQ(lstatOf(copy).st_mode & 07777, 04755u);
    EXPECT_TRUE(s.sameAttributesAs(capture(copy), {}));
}

// A copy of a program keeps its set-user-ID bit only under the source's owner and its
// set-group-ID bit only under the source's group; when either goes, both go. A folder's bits only
// hand its group down and stay.
TEST(ItemAttributesApply, SetIdBitsStayOnlyWithTheSourcesOwnerAndGroup) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // The temporary folder is opened up so that the child running as nobody can reach the copy.
    ASSERT_EQ(chmod(nativePath(dir.path()).constData(), 0777), 0);
    const uid_t nobody = test::nobodyUid();
    const gid_t nobodyGroup = test::nobodyGid();
    // Someone else again: the kernel keeps any id, account or not.
    const uid_t other = 4242;
    AttributeSwitches ignoreOwners;
    ignoreOwners.dontSetOwners = true;
    // Each case names the owner and mode the snapshot claims, who does the copying, and the
    // permission bits the copy must end with. The copy starts out owned by whoever copies.
    struct Case {
        const char* what;
        uint32_t sourceMode; // with the type bits
        uid_t sourceUid;
        gid_t sourceGid;
        bool asNobody; // the copier is nobody, whose copy stays nobody's
        AttributeSwitches switches;
        uint32_t copyMode;
    };
    // Take "only the group differing": the copy is 0:0 and the source 0:nobodyGroup. The user
    // matches but the group doesn't, so both bits go and 06755 becomes 0755. With a source of 0:0
    // both match and 06755 stays.
    const Case cases[] = {
        {"root keeping owners", S_IFREG | 06755, nobody, nobodyGroup, false, {}, 06755},
        {"root ignoring owners, a user's set-uid program", S_IFREG | 04755, nobody, nobodyGroup,
         false, ignoreOwners, 0755},
        {"root ignoring owners, a user's set-gid program", S_IFREG | 02755, 0, nobodyGroup, false,
         ignoreOwners, 0755},
        {"root ignoring owners, root's own program", S_IFREG | 06755, 0, 0, false, ignoreOwners,
         06755},
        {"root ignoring owners, only the group differing", S_IFREG | 06755, 0, nobodyGroup, false,
         ignoreOwners, 0755},
        {"a user copying another's set-uid program", S_IFREG | 04755, other, other, true,
         ignoreOwners, 0755},
        {"a user copying another's set-gid program", S_IFREG | 02755, other, other, true,
         ignoreOwners, 0755},
        {"a user copying their own program", S_IFREG | 06755, nobody, nobodyGroup, true,
         ignoreOwners, 06755},
        {"a folder handing its group down", S_IFDIR | 02755, nobody, nobodyGroup, false,
         ignoreOwners, 02755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool folder = S_ISDIR(c.sourceMode);
        const QString copy = dir.filePath(QStringLiteral("copy"));
        if (folder)
            ASSERT_TRUE(QDir().mkpath(copy));
        else
            dir.writeFile(QStringLiteral("copy"), "#!/bin/sh\n");
        // The test runs as root, so a copy meant to be nobody's has to be handed over before
        // nobody can change its mode.
        ASSERT_EQ(chown(nativePath(copy).constData(), c.asNobody ? nobody : 0,
                        c.asNobody ? nobodyGroup : 0),
                  0);
        // The snapshot is taken from the copy itself and then given the case's owner and mode in
        // memory. That way no source file with a foreign owner is needed, and nothing but the
        // owner and the mode can differ.
        ItemAttributes source = capture(copy);
        source.setOwner(c.sourceUid, c.sourceGid);
        // The type bits only choose between a file and a folder; setMode gets the permission and
        // set-id bits alone.
        source.setMode(c.sourceMode & 07777);
        const QByteArray path = nativePath(copy);
        const auto apply = [&] { return source.applyTo(path.constData(), c.switches).ok(); };
        // The child runs only the lambda and hands back its result; the assertion itself is made
        // in the parent, where a failure is recorded.
        EXPECT_TRUE(c.asNobody ? test::runAs(nobody, nobodyGroup, apply) : apply());
        EXPECT_EQ(lstatOf(copy).st_mode & 07777, c.copyMode);
        // The name is used again, so each case has to start with a new item that carries no bits
        // or owner from the one before.
        if (folder)
            ASSERT_TRUE(QDir(copy).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(copy));
    }
}

TEST(ItemAttributesApply, AnOwnerThatCantBeSetIsAnErrorUnlessInPlace) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    ASSERT_EQ(chmod(nativePath(dir.path()).constData(), 0777), 0);
    const QString mine = dir.writeFile(QStringLiteral("mine"), "");
    ASSERT_EQ(chown(nativePath(mine).constData(), test::nobodyUid(), test::nobodyGid()), 0);
    const QByteArray path = nativePath(mine);
    // Two snapshots of one file: one claims root as the owner, which nobody may not set, and the
    // other names the owner the file already has.
    ItemAttributes rootOwned = capture(mine);
    rootOwned.setOwner(0, 0);
    const ItemAttributes nobodyOwned = capture(mine);

    // All checks are joined into one answer, since an assertion that failed in the child would be
    // lost with it.
    EXPECT_TRUE(test::runAs(test::nobodyUid(), test::nobodyGid(), [&] {
        const Status refused = rootOwned.applyTo(path.constData(), {});
        const Status inPlace = nobodyOwned.applyTo(path.constData(), {});
        // A failure alone isn't enough: the error must carry EPERM, the place in the code that
        // raised it, and the details of the attempted change. The in-place write must succeed
        // although this process has no right to change owners.
        return !refused.ok() && refused.error().code() == EPERM &&
               refused.error().errorLoc() ==
                   QStringLiteral("62F75053-DA54-4115-8110-17A98BF6F418") &&
               refused.error().userInfo().value(QStringLiteral("lchownSuccess")) == false &&
               refused.error().userInfo().value(QStringLiteral("st_uid (intended)")).toUInt() ==
                   0 &&
               inPlace.ok();
    }));
}

TEST(ItemAttributesApply, LockedFilesAreWrittenAndLockedAgain) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, false);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "contents");
    // chattr +i makes the file immutable, which stops even root from changing its attributes, mode
    // or dates. The write can only succeed if the flag is lifted first and put back at the end.
    ASSERT_EQ(std::system(("chattr +i " + nativePath(copy)).constData()), 0);
    ItemAttributes s = capture(source);
    // The source itself isn't locked; only the snapshot says so, and it decides the state the copy
    // is left in.
    s.setLocked(true);
    const Status applied = s.applyTo(nativePath(copy).constData(), {});
    EXPECT_TRUE(applied.ok()) << applied.error().toString().toStdString();
    const ItemAttributes c = capture(copy);
    EXPECT_TRUE(c.isLocked());
    EXPECT_EQ(test::xattr(copy, "user.tag"), QByteArray("blue"));
    EXPECT_TRUE(s.sameAttributesAs(c, {}));

    // Unlocked by a snapshot that isn't locked.
    ASSERT_TRUE(capture(source).applyTo(nativePath(copy).constData(), {}).ok());
    // Unlocking also matters for the clean-up, as an immutable file can't be deleted with the
    // temporary folder.
    EXPECT_FALSE(capture(copy).isLocked());
}

TEST(ItemAttributesApply, UnwritableFileOfItsOwnerIsOpenedUpOnlyForTheWrite) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, false);
    chmod(nativePath(source).constData(), 0444);
    const QString copy = dir.writeFile(QStringLiteral("copy"), "contents");
    // Setting a user.* attribute takes write permission on the file, which 0400 denies even to its
    // owner. The owner may change the mode, though, and so can open the file for the time of the
    // write.
    chmod(nativePath(copy).constData(), 0400);
    const QByteArray copyPath = nativePath(copy);
    const ItemAttributes s = capture(source);
    // Root passes over permission bits, so the body has to run as an ordinary owner for 0400 to
    // mean anything.
    EXPECT_TRUE(test::runAsOwner(dir, copy, [&] {
        ItemAttributes mine = s;
        // Evaluated inside the body, where the ids are those of the account it runs as. The
        // snapshot then asks for the owner the file already has, and no right to change owners is
        // needed.
        mine.setOwner(geteuid(), getegid());
        return mine.applyTo(copyPath.constData(), {}).ok() &&
               (lstatOf(copy).st_mode & 07777) == 0444;
    }));
    // Checked after the body has ended: the attribute was written even though the file finished as
    // 0444, without write permission.
    EXPECT_EQ(test::xattr(copy, "user.tag"), QByteArray("blue"));
}

// ramfs keeps no extended attributes and no lists at all.
TEST(ItemAttributesApply, FileSystemWithoutAttributesIsNoFailure) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString source = makeRichSource(dir, test::supportsAcls(dir.path()));
    const QString mountPoint = dir.makeFolder(QStringLiteral("ramfs"));
    if (mount("none", nativePath(mountPoint).constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a ramfs here";
    const QString copy = mountPoint + QStringLiteral("/copy");
    QFile(copy).open(QIODevice::WriteOnly);
    // The results are only collected while the file system is mounted and are asserted after
    // umount. An assertion that left the test early would leave the mount behind, and the mode has
    // to be read now because the file disappears with the mount.
    const auto capturedThere = ItemAttributes::fromPath(copy);
    const Status applied = capture(source).applyTo(nativePath(copy).constData(), {});
    const mode_t mode = lstatOf(copy).st_mode;
    umount(nativePath(mountPoint).constData());
    EXPECT_TRUE(capturedThere.ok());
    EXPECT_TRUE(applied.ok()) << applied.error().toString().toStdString();
    // Attributes and lists have nowhere to go here, but the mode still has to be set.
    EXPECT_EQ(mode & 07777, 0640u);
}

TEST(ItemAttributesApply, FailedWriteLeavesNothingOpenedUp) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString copy = dir.writeFile(QStringLiteral("copy"), "contents");
    chmod(nativePath(copy).constData(), 0400);
    const QByteArray copyPath = nativePath(copy);
    ItemAttributes s = capture(copy);
    // The snapshot asks for 0644 while the file is 0400, so a write that went on to the mode after
    // failing would show. The attribute added next is 200000 bytes, well over the 65536 that Linux
    // accepts for one value, so the failure doesn't depend on the file system.
    s.setMode(0644);
    // More than ext4 (and most file systems) keep in one attribute.
    s.xattrs().set("user.huge", std::string(200000, 'x'));
    EXPECT_TRUE(test::runAsOwner(dir, copy, [&] {
        ItemAttributes mine = s;
        mine.setOwner(geteuid(), getegid());
        const Status applied = mine.applyTo(copyPath.constData(), {});
        // The write must fail, the error must come from the expected place, and the mode must be
        // 0400 again: neither opened up for writing nor changed to the 0644 asked for.
        return !applied.ok() &&
               applied.error().errorLoc() ==
                   QStringLiteral("10F724BC-095D-436F-899D-0F7344ACF1C2") &&
               (lstatOf(copy).st_mode & 07777) == 0400;
    }));
}
