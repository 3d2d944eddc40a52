/*
 * Builds files, folders, links and fifos in a temporary folder, captures them and checks what the
 * snapshots hold: kind, size, owner, mode, access lists, extended attributes and catalog
 * information. A snapshot can be taken in one go by path, in one go by a name under an open folder
 * descriptor, or in two steps, a probe and then the making of the snapshot from it. The later
 * tests hold these ways against each other, so a change in one must be matched in the others.
 * Several tests need root, extended attributes or access lists and skip themselves where these are
 * lacking.
 */
#include "core/fs/ItemAttributes.h"

#include "FsTestSupport.h"
#include "core/fs/XattrNames.h"
#include "support/Skip.h"

#include <QFile>

#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::fs;

using test::capture;
using test::finderInfoBytes;
using test::lstatOf;
using test::nativePath;

TEST(ItemAttributesCapture, KindsAndSizes) {
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("file"), "12345");
    const QString folder = dir.makeFolder(QStringLiteral("folder"));
    dir.writeFile(QStringLiteral("folder/inside"), QByteArray(10000, 'x'));
    const QString link = dir.filePath(QStringLiteral("link"));
    // The target is given relative to the link and is four characters long, which is where the
    // link's expected size of 4 comes from.
    ASSERT_EQ(symlink("file", nativePath(link).constData()), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(nativePath(fifo).constData(), 0600), 0);

    EXPECT_EQ(capture(file).kind(), ItemKind::File);
    EXPECT_EQ(capture(file).size(), 5u);
    EXPECT_EQ(capture(folder).kind(), ItemKind::Folder);
    // The folder counts as a fixed 8 bytes of its own. The 10000 bytes inside it are not added;
    // summing contents is left to the recursive size.
    EXPECT_EQ(capture(folder).size(), 8u);
    // Compared as a whole value, so an unlocked folder must have the folder bit 0x10 and nothing
    // else, in particular not the lock bit 0x01.
    EXPECT_EQ(capture(folder).nodeFlags(), 0x10);
    EXPECT_EQ(capture(fifo).kind(), ItemKind::Special);
    const ItemAttributes l = capture(link);
    EXPECT_EQ(l.kind(), ItemKind::Link);
    EXPECT_TRUE(S_ISLNK(l.mode()));
    EXPECT_EQ(l.size(), 4u); // the link's own size: its target's name
}

TEST(ItemAttributesCapture, SymlinkHasItsOwnOwnerAndMode) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString target = dir.writeFile(QStringLiteral("target"), "data");
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(symlink("target", nativePath(link).constData()), 0);
    // lchown acts on the link itself. With chown the target would change hands and the check that
    // it still belongs to root would fail.
    ASSERT_EQ(lchown(nativePath(link).constData(), test::nobodyUid(), test::nobodyGid()), 0);
    const ItemAttributes l = capture(link);
    EXPECT_EQ(l.owner(), test::nobodyUid());
    EXPECT_EQ(capture(target).owner(), 0u);
    // Linux keeps no access lists on symbolic links, so the list must be null; one read through
    // the link would belong to the target.
    EXPECT_TRUE(l.acl().isNull());
}

TEST(ItemAttributesCapture, FailureNamesItsSiteAndPath) {
    test::TempDir dir;
    auto missing = ItemAttributes::fromPath(dir.filePath(QStringLiteral("missing")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ENOENT);
    // The identifier marks the place where the error is made and is matched literally, so it has
    // to stay with that place when code is moved.
    EXPECT_EQ(missing.error().errorLoc(), QStringLiteral("EE7E854F-0580-4310-A185-015A0070A207"));
    EXPECT_TRUE(
        missing.error().userInfo().value(QStringLiteral("path")).toString().endsWith("/missing"));
    // An empty path throws instead of returning an error: unlike a missing file, it is a mistake
    // of the caller and not a state of the disk.
    EXPECT_THROW((void)ItemAttributes::fromPath(QString()), InternalErrorException);
}

TEST(ItemAttributesCapture, CatalogInformationFromItsAttributes) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("file"), "12345");
    // The label sits in bits 1 to 3 of the flag word, so 0x000C gives (0x0C & 0x0E) >> 1 = 6, the
    // value expected below.
    test::setXattr(file, "user.com.apple.FinderInfo", finderInfoBytes("TEXT", "ttxt", 0x000C));
    test::setXattr(file, "user.com.apple.ResourceFork", QByteArray(100, 'r'));
    // 3,000,000,000 seconds fit in 32 unsigned bits but not in signed ones, so a signed step
    // anywhere in the conversion would spoil the round trip.
    const UTCDateTime created{0, 3'000'000'000u, 1234};
    const auto createdBytes = created.toBytes();
    // The length is passed explicitly because the encoded date contains zero bytes, and a
    // QByteArray made from the bare pointer would end at the first of them.
    test::setXattr(file, "user.org.vorn.crtime", QByteArray(createdBytes.data(), 8));
    test::setXattr(file, "user.plain", "p");

    const ItemAttributes a = capture(file);
    EXPECT_EQ(a.hfsType(), fourCharCode("TEXT"));
    EXPECT_EQ(a.hfsCreator(), fourCharCode("ttxt"));
    EXPECT_EQ(a.label(), 6);
    EXPECT_EQ(a.catalogInfo().createDate.toUTCDateTime(), created);
    EXPECT_EQ(a.resourceForkSize(), 100u);
    // The size covers both parts of the file: 5 bytes of data and 100 of resource fork.
    EXPECT_EQ(a.size(), 105u);
    // Catalog information and the fork are not plain attributes.
    EXPECT_EQ(a.xattrs().size(), 1u);
    EXPECT_EQ(a.xattrs().value("user.plain"), "p");

    AttributeSwitches ignoring;
    // This switch empties only the list of plain attributes. Finder information is still read, as
    // the type code shows, and has a switch of its own below.
    ignoring.ignoreXattrs = true;
    const ItemAttributes ignored = capture(file, ignoring);
    EXPECT_TRUE(ignored.xattrs().isEmpty());
    EXPECT_EQ(ignored.hfsType(), fourCharCode("TEXT"));

    AttributeSwitches excluding;
    excluding.excludeFinderInfoXattr = true;
    EXPECT_FALSE(capture(file, excluding).catalogInfo().finderInfo.isPresent());
}

TEST(ItemAttributesCapture, MalformedCatalogAttributesStayPlainAttributes) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("file"), "");
    // Finder information is 32 bytes long, so 31 is one short; "yesterday" is 9 bytes where a
    // creation date takes 8. Neither may be decoded, but both must stay in the plain list, or a
    // copy made from the snapshot would lose them.
    test::setXattr(file, "user.com.apple.FinderInfo", QByteArray(31, '\1'));
    test::setXattr(file, "user.org.vorn.crtime", "yesterday");
    const ItemAttributes a = capture(file);
    EXPECT_FALSE(a.catalogInfo().finderInfo.isPresent());
    EXPECT_EQ(a.xattrs().size(), 2u);
    EXPECT_TRUE(a.xattrs().contains(xattrName::kCreationDate));
}

TEST(ItemAttributesCapture, FolderListsAndFileList) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_ACLS(dir.path());
    const QString folder = dir.makeFolder(QStringLiteral("folder"));
    test::setAclText(folder, "u::rwx,u:0:r-x,g::r-x,m::r-x,o::---");
    // The last argument writes the default list, the one new children inherit. The two lists
    // differ on purpose, so that a capture that swapped them would fail.
    test::setAclText(folder, "u::rwx,g::r-x,g:0:rwx,m::rwx,o::---", true);
    const ItemAttributes a = capture(folder);
    ASSERT_FALSE(a.acl().isNull());
    ASSERT_FALSE(a.defaultAcl().isNull());
    EXPECT_EQ(a.acl(), Acl::fromText(QStringLiteral("u::rwx,u:0:r-x,g::r-x,m::r-x,o::---")));
    EXPECT_EQ(a.defaultAcl(), Acl::fromText(QStringLiteral("u::rwx,g::r-x,g:0:rwx,m::rwx,o::---")));
    // The file lies beside the folder and not in it, so it inherits nothing. With mode bits alone
    // its list is null, not a list of three entries.
    EXPECT_TRUE(capture(dir.writeFile(QStringLiteral("plain"), "")).acl().isNull());
}

TEST(ItemAttributesCapture, DotFilesAndListedNamesAreInvisible) {
    test::TempDir dir;
    const QString dotFile = dir.writeFile(QStringLiteral(".profile"), "");
    const QString listed = dir.writeFile(QStringLiteral("listed"), "");
    const QString shown = dir.writeFile(QStringLiteral("shown"), "");
    // The list holds one name to a line. "other" matches nothing in the folder, which shows that a
    // name further down is found too.
    dir.writeFile(QStringLiteral(".hidden"), "other\nlisted\n");
    EXPECT_FALSE(capture(dotFile).visible());
    EXPECT_FALSE(capture(listed).visible());
    EXPECT_TRUE(capture(shown).visible());
    // The last part of this path begins with a dot but means the folder itself, so the rule for
    // dot files must not apply.
    EXPECT_TRUE(capture(dir.path() + QStringLiteral("/.")).visible());

    // The list is read again when it changes.
    dir.writeFile(QStringLiteral(".hidden"), "shown\n");
    // The new list swaps the two names, so a list remembered from the first captures would fail
    // both of these lines.
    EXPECT_TRUE(capture(listed).visible());
    EXPECT_FALSE(capture(shown).visible());

    // This file is hidden by the list alone. Making it visible must not create Finder information
    // that it never had, whereas hiding and showing an unlisted file has to work both ways.
    ItemAttributes a = capture(shown);
    a.setVisible(true);
    EXPECT_FALSE(a.catalogInfo().finderInfo.isPresent());
    ItemAttributes b = capture(dir.writeFile(QStringLiteral("b"), ""));
    b.setVisible(false);
    EXPECT_FALSE(b.visible());
    b.setVisible(true);
    EXPECT_TRUE(b.visible());
}

// Capture is read-only: a preview must not change the roots.
TEST(ItemAttributesCapture, IconFileIsHiddenInTheSnapshotOnly) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString icon = dir.writeFile(QStringLiteral("Icon\r"), "");
    const ItemAttributes a = capture(icon);
    EXPECT_FALSE(a.visible());
    // The invisible flag is set in the snapshot's Finder information even though the file carries
    // none, while the attribute names read from the disk afterwards must still be empty.
    EXPECT_TRUE(a.catalogInfo().finderInfo.isInvisible());
    EXPECT_TRUE(test::xattrNames(icon).isEmpty());
}

TEST(ItemAttributesCapture, OwnerUnreadableFileKeepsItsModeAndAttributes) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("secret"), "data");
    test::setXattr(file, "user.tag", "kept");
    test::setXattr(file, "user.com.apple.FinderInfo", finderInfoBytes("TEXT", "ttxt", 0));
    const QByteArray path = nativePath(file);

    // Linux lets user attributes be read only by those who may read the file, and root passes that
    // check regardless, so the capture has to run as the owner to meet the obstacle. Whatever it
    // does to get at the attributes, the snapshot and the disk must both show 0200 afterwards.
    EXPECT_TRUE(test::runAsOwner(dir, file, [&] {
        if (chmod(path.constData(), 0200) != 0) return false;
        auto a = ItemAttributes::fromNativePath(path.constData(), {});
        return a.ok() && a->xattrs().value("user.tag") == "kept" &&
               a->hfsType() == fourCharCode("TEXT") && (a->mode() & 07777) == 0200 &&
               (lstatOf(file).st_mode & 07777) == 0200;
    }));
    EXPECT_EQ(lstatOf(file).st_mode & 07777, 0200u);
}

TEST(ItemAttributesCapture, OtherPeoplesUnreadableFileFailsWithoutChangingIt) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("roots"), "data");
    test::setXattr(file, "user.tag", "x");
    ASSERT_EQ(chmod(nativePath(file).constData(), 0600), 0);
    // Others need to pass through the temporary folder to reach the file. Without this the lookup
    // itself would be refused, and the error would come from another place than the one expected
    // below.
    ASSERT_EQ(chmod(nativePath(dir.path()).constData(), 0755), 0);
    const QByteArray path = nativePath(file);
    EXPECT_TRUE(test::runAs(test::nobodyUid(), test::nobodyGid(), [&] {
        auto a = ItemAttributes::fromNativePath(path.constData(), {});
        // The capture fails as a whole instead of returning a snapshot without its attributes,
        // which a caller could not tell from a file that has none.
        return !a.ok() && a.error().code() == EACCES &&
               a.error().errorLoc() == QStringLiteral("838D35B4-EE47-4633-B9C2-D59307D56215");
    }));
    EXPECT_EQ(lstatOf(file).st_mode & 07777, 0600u);
}

TEST(ItemAttributesCapture, ImmutableIsLocked) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("locked"), "");
    ASSERT_EQ(std::system(("chattr +i " + nativePath(file)).constData()), 0);
    const ItemAttributes a = capture(file);
    // The flag comes off before the checks because not even root can remove an immutable file, and
    // the temporary folder has to be deleted at the end. The snapshot already holds what is
    // tested.
    std::system(("chattr -i " + nativePath(file)).constData());
    EXPECT_TRUE(a.isLocked());
    EXPECT_EQ(a.nodeFlags() & 0x01, 0x01);
}

TEST(ItemAttributesCapture, ReusedSnapshotTakesOnlyTheNewObject) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString first = dir.writeFile(QStringLiteral("first"), "1");
    test::setXattr(first, "user.first", "1");
    test::setXattr(first, "user.com.apple.FinderInfo", finderInfoBytes("TEXT", "ttxt", 0));
    const QString second = dir.writeFile(QStringLiteral("second"), "22");
    ItemAttributes a;
    ASSERT_TRUE(a.capture(nativePath(first).constData(), {}).ok());
    // The second file has no attributes and no Finder information, so anything found below would
    // be left over from the first.
    ASSERT_TRUE(a.capture(nativePath(second).constData(), {}).ok());
    EXPECT_TRUE(a.xattrs().isEmpty());
    EXPECT_FALSE(a.catalogInfo().finderInfo.isPresent());
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a.path(), second);
    // Taken again from its own path, as a refresh does.
    test::setXattr(second, "user.second", "2");
    // The argument points into the snapshot's own path, so a capture that clears or overwrites its
    // state before it is done with the argument would read a changed or dead string.
    ASSERT_TRUE(a.capture(a.nativePath().c_str(), {}).ok());
    EXPECT_EQ(a.xattrs().value("user.second"), "2");
    EXPECT_EQ(a.path(), second);
    // A failed capture must not leave the earlier path in place, or the snapshot would still pass
    // for the second file.
    EXPECT_FALSE(a.capture(nativePath(dir.filePath(QStringLiteral("gone"))).constData(), {}).ok());
    EXPECT_TRUE(a.nativePath().empty());
}

// A walk captures by the folder it holds open: the same snapshot as by path, found even when
// the folder's path has moved meanwhile, and a link in the last place is taken as itself.
TEST(ItemAttributesCapture, ByFolderDescriptorMatchesByPath) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString folder = dir.makeFolder(QStringLiteral("folder"));
    const QString file = dir.writeFile(QStringLiteral("folder/file"), "12345");
    test::setXattr(file, "user.tag", "kept");
    test::setXattr(file, "user.com.apple.FinderInfo", finderInfoBytes("TEXT", "ttxt", 0x000C));
    test::setXattr(file, "user.com.apple.ResourceFork", QByteArray(100, 'r'));
    ASSERT_EQ(symlink("file", nativePath(folder + QStringLiteral("/link")).constData()), 0);
    const bool acls = test::supportsAcls(dir.path());
    if (acls) test::setAclText(file, "u::rw-,u:0:r--,g::r--,m::r--,o::---");
    const ItemAttributes byPath = capture(file);

    // O_PATH opens the folder as a place to look names up from, without asking for the right to
    // read it.
    const int folderFd = open(nativePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const QString moved = dir.filePath(QStringLiteral("moved"));
    // The rename comes after the open and after the capture by path. The old path is gone from
    // here on, so a capture that went back to it would find nothing.
    ASSERT_EQ(rename(nativePath(folder).constData(), nativePath(moved).constData()), 0);

    ItemAttributes byFolder;
    // The third argument is only the path to report. No such path needs to exist, and both the
    // snapshot here and the error further down carry it unchanged.
    ASSERT_TRUE(byFolder.captureAt(folderFd, "file", "/reported/file", {}).ok());
    EXPECT_EQ(byFolder.nativePath(), "/reported/file");
    EXPECT_EQ(byFolder.inode(), byPath.inode());
    EXPECT_EQ(byFolder.mode(), byPath.mode());
    EXPECT_EQ(byFolder.size(), 105u);
    EXPECT_EQ(byFolder.hfsType(), fourCharCode("TEXT"));
    EXPECT_EQ(byFolder.xattrs().value("user.tag"), "kept");
    if (acls) {
        // Two null lists compare equal, so the list must first be shown to be there for the next
        // line to mean anything.
        EXPECT_FALSE(byFolder.acl().isNull());
        EXPECT_EQ(byFolder.acl(), byPath.acl());
    }
    EXPECT_TRUE(byFolder.sameAttributesAs(byPath));

    ItemAttributes link;
    // The link's target was moved along with it and still resolves. Had the link been followed,
    // the kind would be File and the tag would turn up among the attributes.
    ASSERT_TRUE(link.captureAt(folderFd, "link", "/reported/link", {}).ok());
    EXPECT_EQ(link.kind(), ItemKind::Link);
    EXPECT_TRUE(link.xattrs().isEmpty());

    const Status missing = link.captureAt(folderFd, "missing", "/reported/missing", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().userInfo().value(QStringLiteral("path")).toString(),
              QStringLiteral("/reported/missing"));
    close(folderFd);
}

// A sandbox whose filter refuses the attribute calls relative to a folder (EPERM, not ENOSYS)
// still gets every object's attributes, through the folder's /proc link.
TEST(ItemAttributesCapture, ByFolderDescriptorUnderAFilterThatRefusesTheFolderCalls) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("file"), "data");
    test::setXattr(file, "user.tag", "kept");
    const QByteArray folder = nativePath(dir.path());
    // A seccomp filter cannot be taken off again, so it goes into a child process and leaves the
    // other tests alone. The exit code tells the parent what happened: 0 for success, 1 for a
    // failed capture or a wrong attribute, 2 when the filter could not be installed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program loads the call number and compares it twice. A match on 464 skips two
        // instructions and a match on 465 skips one, so both land on the last line, which returns
        // EPERM; other numbers fall through to the allowing line. An instruction added in between
        // means adjusting the skips.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 464, 2, 0), // getxattrat
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 465, 1, 0), // listxattrat
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        };
        sock_fprog program{sizeof filter / sizeof filter[0], filter};
        // Without the no-new-privileges flag the kernel accepts a filter only from a privileged
        // process, so this call must come first.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(2);
        const int folderFd = open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ItemAttributes a;
        // The second round runs after the refusal has been met once, so anything remembered from
        // the first must still lead to the attributes.
        for (int round = 0; round < 2; ++round)
            if (!a.captureAt(folderFd, "file", "file", {}).ok() ||
                a.xattrs().value("user.tag") != "kept")
                _exit(1);
        // _exit ends the child without running destructors, so the temporary folder stays for the
        // parent to remove.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ItemAttributesCapture, ByFolderDescriptorOwnerUnreadableFileKeepsItsMode) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("secret"), "data");
    test::setXattr(file, "user.tag", "kept");
    const QByteArray folder = nativePath(dir.path());
    EXPECT_TRUE(test::runAsOwner(dir, file, [&] {
        const int folderFd = open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The mode is taken away inside the callback, once the process runs as the owner, and
        // through the same descriptor that the capture uses.
        if (folderFd < 0 || fchmodat(folderFd, "secret", 0200, 0) != 0) return false;
        ItemAttributes a;
        const bool ok = a.captureAt(folderFd, "secret", "secret", {}).ok() &&
                        a.xattrs().value("user.tag") == "kept" && (a.mode() & 07777) == 0200;
        close(folderFd);
        return ok;
    }));
    EXPECT_EQ(lstatOf(file).st_mode & 07777, 0200u);
}

// A walk probes on its lookup threads and makes the snapshot where it keeps it: what it makes
// is what one capture makes, and only objects with nothing but their status to read are left
// to the other thread.
TEST(ItemAttributesCapture, ProbedOnAnotherThreadMatchesOneCapture) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const bool acls = test::supportsAcls(dir.path());
    dir.writeFile(QStringLiteral("plain"), "12345");
    test::setXattr(dir.writeFile(QStringLiteral("tagged"), "1"), "user.tag", "kept");
    test::setXattr(dir.writeFile(QStringLiteral("forked"), ""), "user.com.apple.ResourceFork",
                   QByteArray(7, 'r'));
    const QString listed = dir.writeFile(QStringLiteral("listed"), "");
    if (acls) test::setAclText(listed, "u::rw-,u:0:r--,g::r--,m::r--,o::---");
    dir.writeFile(QStringLiteral("Icon\r"), "");
    dir.makeFolder(QStringLiteral("folder"));
    ASSERT_EQ(symlink("plain", nativePath(dir.filePath(QStringLiteral("link"))).constData()), 0);
    ASSERT_EQ(mkfifo(nativePath(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);

    using Probe = ItemAttributes::Probe;
    // A name in the folder and the outcome its probe must have. Listed stands for objects that
    // have attributes or an access list to read, Plain for those with only their status.
    struct Case {
        const char* name;
        Probe outcome;
    };
    const int folderFd = open(nativePath(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    for (const Case& c :
         {Case{"plain", Probe::Plain}, Case{"tagged", Probe::Listed}, Case{"forked", Probe::Listed},
          Case{"listed", acls ? Probe::Listed : Probe::Plain}, Case{"Icon\r", Probe::Plain},
          Case{"folder", Probe::Plain}, Case{"link", Probe::Plain}, Case{"fifo", Probe::Plain},
          Case{"missing", Probe::Missing}}) {
        SCOPED_TRACE(c.name);
        const std::string path = nativePath(dir.filePath(QString::fromUtf8(c.name))).toStdString();
        ItemAttributes once;
        const Status captured = once.captureAt(folderFd, c.name, path.c_str(), {});

        ItemAttributes::Probed probed;
        ItemAttributes other;
        Status made;
        // A listed object is finished on the thread that probed it; the others are left to the
        // test's own thread below. The join makes the results written over there readable here, so
        // nothing may look at them before it.
        std::thread([&] {
            ItemAttributes::probeAt(folderFd, c.name, probed);
            if (probed.outcome == Probe::Listed)
                made = other.captureProbed(probed, folderFd, c.name, path.c_str(), {});
        }).join();
        EXPECT_EQ(probed.outcome, c.outcome);
        // The opposite condition to the one in the thread, so that exactly one of the two calls
        // makes each snapshot.
        if (probed.outcome != Probe::Listed)
            made = other.captureProbed(probed, folderFd, c.name, path.c_str(), {});

        ASSERT_EQ(made.ok(), captured.ok());
        // For the missing name both ways must fail alike, with the same code and the same details.
        // There is no snapshot to compare after that.
        if (!captured.ok()) {
            EXPECT_EQ(made.error().code(), captured.error().code());
            EXPECT_EQ(made.error().userInfo(), captured.error().userInfo());
            continue;
        }
        EXPECT_EQ(other.nativePath(), path);
        EXPECT_EQ(other.inode(), once.inode());
        EXPECT_EQ(other.kind(), once.kind());
        EXPECT_EQ(other.mode(), once.mode());
        EXPECT_EQ(other.size(), once.size());
        EXPECT_EQ(other.bsdFlags(), once.bsdFlags());
        EXPECT_EQ(other.visible(), once.visible());
        EXPECT_EQ(other.hasResourceFork(), once.hasResourceFork());
        // Plain attributes and access lists are compared on their own because sameAttributesAs
        // passes over them.
        EXPECT_EQ(other.xattrs().value("user.tag"), once.xattrs().value("user.tag"));
        EXPECT_EQ(other.acl(), once.acl());
        EXPECT_TRUE(other.sameAttributesAs(once));
    }
    close(folderFd);
}
