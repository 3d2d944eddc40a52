/*
 * Exercises copies into real folders on disk: over taken and free names, replacements cut short
 * and then replayed, encrypted roots, carried attributes, locked or swapped folders, and fresh
 * copies. A test lays out files under src and dst, takes items on them through the fixture, asks
 * the destination item to create something, and then checks the disk as well as the returned
 * result. The way a copy takes its name is chosen by two process-wide settings, the placement
 * switches and the rename ways. They have to be set before the copy and put back to their defaults
 * before a replay that stands for the next run.
 */
#include "ConcreteFixture.h"

#include "support/Skip.h"

#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;
using engine::ConcreteItem;
using engine::PlacementSwitches;

namespace {

// One way of bringing a copy under its name, held as values for the two process-wide settings. The
// test suites below run once for each case they are given.
struct PlacementCase {
    const char* name;
    PlacementSwitches switches;
    copier::RenameWays ways;
    // Overwrites both settings whole, so no field of an earlier case survives. It belongs in the
    // test body, because the fixture's SetUp resets the same settings just before.
    void apply() const {
        engine::placementSwitches() = switches;
        copier::renameWays() = ways;
    }
};

// Turns the no-replace flag off. With hardLinks true, a link can still take a name without
// replacing what is there; with false, neither means is left and the copy has to fall back on
// plain renames.
copier::RenameWays withoutNoReplace(bool hardLinks) {
    copier::RenameWays ways;
    ways.noReplaceFlag = false;
    ways.hardLinks = hardLinks;
    return ways;
}

// The kernel's exchange, and the two ways of doing without it.
const PlacementCase kPlacements[] = {
    {"exchange", {}, {}},
    {"hard link, then rename over", {.refuseExchange = true}, withoutNoReplace(true)},
    {"two renames under a record", {.refuseExchange = true}, withoutNoReplace(false)},
};

// Runs each of its tests once per entry of kPlacements. Every run gets a fixture of its own, so
// the cases share no folders or records.
class CopyOverExisting : public ConcreteFixture,
                         public ::testing::WithParamInterface<PlacementCase> {};

} // namespace

// Replacing does not delete the old object: createCItem hands it back under a temporary name in
// the same folder, and what becomes of it is left to the caller. The outcome has to be the same
// for all three placements.
TEST_P(CopyOverExisting, LeavesTheNewContentUnderTheNameAndHandsBackTheOld) {
    GetParam().apply();
    dir.writeFile(QStringLiteral("src/a.txt"), "new content");
    dir.writeFile(QStringLiteral("dst/a.txt"), "old content");
    auto from = item(source, "a.txt");
    auto into = item(destination);

    auto placed = into->createCItem("a.txt", *from, false);
    ASSERT_TRUE(placed.ok()) << placed.error().toString().toStdString();

    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "new content");
    // Fatal on null, since the next lines look through this pointer.
    ASSERT_NE(placed->replaced, nullptr);
    EXPECT_TRUE(placed->replaced->path().endsWith(QStringLiteral(".tmpvorncopy")));
    // The old object's temporary name isn't known beforehand, so it is taken from the returned
    // item and read back inside dst.
    EXPECT_EQ(contents(QStringLiteral("dst/") + QFileInfo(placed->replaced->path()).fileName()),
              "old content");
    EXPECT_EQ(placed->item->path(), dir.filePath(QStringLiteral("dst/a.txt")));
    EXPECT_EQ(contents(QStringLiteral("src/a.txt")), "new content");
    // Two names are a.txt and the old object's temporary one. A third would be a leftover of the
    // placement itself, such as the copy's own temporary name.
    EXPECT_EQ(names(QStringLiteral("dst")).size(), 2);
    // A record left behind after a finished copy would make a later replay put the old content
    // back over the new.
    EXPECT_TRUE(intentRecords().isEmpty());
}

// With the name free there is no old object to hand back, and no temporary name or record may
// remain, whichever way the copy took its name.
TEST_P(CopyOverExisting, TakesAFreeNameWithoutReplacingAnything) {
    GetParam().apply();
    dir.writeFile(QStringLiteral("src/a.txt"), "content");
    auto from = item(source, "a.txt");
    auto into = item(destination);

    // Without the flag or links the name is claimed by an empty file first: nothing made
    // under it meanwhile could be replaced.
    auto placed = into->createCItem("a.txt", *from, false);
    ASSERT_TRUE(placed.ok()) << placed.error().toString().toStdString();
    EXPECT_EQ(placed->replaced, nullptr);
    EXPECT_EQ(names(QStringLiteral("dst")), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "content");
    EXPECT_TRUE(intentRecords().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Placements, CopyOverExisting, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes an underscore: "hard link, then rename
                             // over" turns into hard_link__then_rename_over. The cast keeps
                             // isalnum defined for negative char values.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {
// A suite apart from CopyOverExisting because it is given just the two fallbacks, which work in
// steps under a record and so can be stopped in between.
class InterruptedReplacement : public ConcreteFixture,
                               public ::testing::WithParamInterface<PlacementCase> {};
} // namespace

// Plays a run that dies between the steps of a replacement. The next run's replay goes back rather
// than forward: the old content returns to its name and the unfinished copy goes.
TEST_P(InterruptedReplacement, LeavesTheOldContentWholeAfterTheNextRunsReplay) {
    PlacementSwitches switches = GetParam().switches;
    // Changed on a copy of the case's switches, so the refusal of the exchange stays in force
    // beside the stop.
    switches.stopAfterFirstStep = true;
    engine::placementSwitches() = switches;
    copier::renameWays() = GetParam().ways;
    dir.writeFile(QStringLiteral("src/a.txt"), "new content");
    dir.writeFile(QStringLiteral("dst/a.txt"), "old content");
    auto from = item(source, "a.txt");
    auto into = item(destination);

    auto placed = into->createCItem("a.txt", *from, false);
    // The stop comes back as a failure, and the record is still there, as it would be after a run
    // that died. The replay depends on that record.
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(intentRecords().size(), 1);
    if (GetParam().ways.hardLinks) { // linked aside: the name never stood empty
        EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "old content");
    }

    // The next run starts with default settings. With the stop still set, this would not show what
    // an ordinary run does.
    engine::placementSwitches() = {};
    copier::renameWays() = {};
    const Status replayed = engine::replayReplaceIntents();
    ASSERT_TRUE(replayed.ok()) << replayed.error().toString().toStdString();
    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "old content");
    // A single name proves that the copy's temporary file and any second name of the old object
    // are gone too.
    EXPECT_EQ(names(QStringLiteral("dst")), QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(intentRecords().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, InterruptedReplacement,
                         ::testing::Values(kPlacements[1], kPlacements[2]), [](const auto& info) {
                             // The index counts within Values above: 0 is kPlacements[1], the hard
                             // link, and 1 is kPlacements[2], the two renames. The order there and
                             // the names here have to change together.
                             return std::string(info.index ? "Renames" : "HardLink");
                         });

// A run that dies after claiming a free name leaves an empty file there, which no later run
// may take for the user's: the replay frees the name, and a copy that took it stays, an empty
// one too.
TEST_F(ConcreteFixture, ReplayFreesANameClaimedForACopyThatNeverTookIt) {
    // Four rounds, each content without and with the copy in place. The empty content is the hard
    // case: a finished empty copy looks just like the empty file that claimed the name, so size
    // and content can't tell the replay which one it has found.
    for (const QByteArray& content : {QByteArray("content"), QByteArray()})
        for (const bool copyTookTheName : {false, true}) {
            SCOPED_TRACE(content.size());
            SCOPED_TRACE(copyTookTheName);
            // With the exchange, the flag and the links all refused, the free name is claimed by
            // an empty file. The stop then leaves that claim at a.txt and the copy still under its
            // temporary name.
            engine::placementSwitches() = {.refuseExchange = true, .stopAfterFirstStep = true};
            copier::renameWays() = withoutNoReplace(false);
            dir.writeFile(QStringLiteral("src/a.txt"), content);
            auto from = item(source, "a.txt");
            auto into = item(destination);

            ASSERT_FALSE(into->createCItem("a.txt", *from, false).ok());
            EXPECT_EQ(intentRecords().size(), 1);
            // An empty result means that the claim exists, as contents() gives "<missing>" for a
            // file it can't open.
            EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "");
            if (copyTookTheName) {
                // Does the second step by hand: the other name in dst is the copy's temporary one,
                // and renaming it over a.txt replaces the claim. The record remains, as if the run
                // had died right after this step.
                for (const QString& name : names(QStringLiteral("dst")))
                    if (name != QStringLiteral("a.txt")) {
                        ASSERT_EQ(
                            ::rename(QFile::encodeName(dir.filePath("dst/" + name)).constData(),
                                     QFile::encodeName(dir.filePath("dst/a.txt")).constData()),
                            0);
                    }
            }

            engine::placementSwitches() = {};
            copier::renameWays() = {};
            const Status replayed = engine::replayReplaceIntents();
            ASSERT_TRUE(replayed.ok()) << replayed.error().toString().toStdString();
            // If the copy never took the name, both the claim and the temporary file go and the
            // folder ends up empty. If it did, a.txt stays.
            EXPECT_EQ(names(QStringLiteral("dst")),
                      copyTookTheName ? QStringList{QStringLiteral("a.txt")} : QStringList());
            if (copyTookTheName) {
                EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), content);
                // All rounds share one fixture. An a.txt left here would make the next round
                // replace a file instead of claiming a free name.
                ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("dst/a.txt"))));
            }
            EXPECT_TRUE(intentRecords().isEmpty());
        }
}

// While the record exists the replacement counts as unfinished, even with both steps done, so the
// replay drops the new content and restores the old.
TEST_F(ConcreteFixture, ReplayAfterTheSecondStepPutsTheOldObjectBack) {
    // As if the copy had taken the name and the run died before forgetting the record.
    dir.writeFile(QStringLiteral("dst/a.txt"), "new content");
    dir.writeFile(QStringLiteral("dst/OLD.tmpvorncopy"), "old content");
    // The record names the root, the final name, and the temporary names of the copy and of the
    // old object. NEW.tmpvorncopy isn't on disk here, which is how things stand once the copy has
    // been renamed to a.txt.
    auto record = engine::recordReplaceIntent(
        {destination.path(), "", "a.txt", "NEW.tmpvorncopy", "OLD.tmpvorncopy"});
    ASSERT_TRUE(record.ok());

    ASSERT_TRUE(engine::replayReplaceIntents().ok());
    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "old content");
    EXPECT_EQ(names(QStringLiteral("dst")), QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(intentRecords().isEmpty());
}

// Encryption changes the stored name and the content of a.txt, while .DS_Store goes in under its
// own name and unencrypted. Callers of the folder's item see plain names in both cases.
TEST_F(ConcreteFixture, EncryptedRootStoresSuffixedNamesListsPlainOnesAndDecryptsOnTheWayOut) {
    destination.encrypted = true;
    // The password is asked for through a callback that returns an optional, so a root can also
    // answer that it has none.
    destination.password = [] { return std::optional<QByteArray>("secret"); };
    dir.writeFile(QStringLiteral("src/a.txt"), "plain text");
    dir.writeFile(QStringLiteral("src/.DS_Store"), "finder");
    auto into = item(destination);

    for (const char* name : {"a.txt", ".DS_Store"}) {
        auto from = item(source, name);
        auto placed = into->createCItem(name, *from, false);
        ASSERT_TRUE(placed.ok()) << name << placed.error().toString().toStdString();
    }
    EXPECT_EQ(names(QStringLiteral("dst")),
              (QStringList{QStringLiteral(".DS_Store"), QStringLiteral("a.txt.vornencrypted")}));
    EXPECT_NE(contents(QStringLiteral("dst/a.txt.vornencrypted")), "plain text");
    EXPECT_EQ(contents(QStringLiteral("dst/.DS_Store")), "finder");
    // The listing drops the suffix again: a.txt.vornencrypted on disk is listed as a.txt.
    auto listed = into->childrenNames();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(*listed, (std::vector<std::string>{".DS_Store", "a.txt"}));

    // Back out into a plain root, found by its plain name.
    auto encryptedCopy = into->concreteChildNamed("a.txt", false);
    ASSERT_TRUE(encryptedCopy.ok());
    ASSERT_NE(*encryptedCopy, nullptr);
    dir.makeFolder(QStringLiteral("out"));
    engine::ConcreteRoot out;
    openRoot(out, QStringLiteral("out"));
    // This root is not encrypted itself, yet it needs the password to decrypt what comes in from
    // the other one.
    out.password = [] { return std::optional<QByteArray>("secret"); };
    // The name passed in still has the suffix. The copy is stored as a.txt with its plain content,
    // so name and content are turned back together.
    auto placed = item(out)->createCItem("a.txt.vornencrypted", **encryptedCopy, false);
    ASSERT_TRUE(placed.ok()) << placed.error().toString().toStdString();
    EXPECT_EQ(names(QStringLiteral("out")), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(contents(QStringLiteral("out/a.txt")), "plain text");
}

// Mode 0200 denies reading to an owner who isn't root. The copy has to get at the content all the
// same, leave the source at 0200 and give the new file that mode too.
TEST_F(ConcreteFixture, SourceWithoutOwnerReadIsCopiedAndKeepsItsMode) {
    const QString path = dir.writeFile(QStringLiteral("src/a.txt"), "secret");
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0200), 0);
    auto from = item(source, "a.txt");

    auto placed = item(destination)->createCItem("a.txt", *from, false);
    ASSERT_TRUE(placed.ok()) << placed.error().toString().toStdString();
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath(QStringLiteral("dst/a.txt"))).constData(), &st),
              0);
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    // The copy is as unreadable as its source, so it needs a readable mode before contents() can
    // open it without root's rights.
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath(QStringLiteral("dst/a.txt"))).constData(), 0600),
              0);
    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "secret");
}

namespace {
// A folder's access list, or its default list, as text; empty when it has none.
std::string aclOf(const QString& path, acl_type_t type) {
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), type);
    if (!acl) return {};
    char* text = acl_to_text(acl, nullptr);
    std::string result = text ? text : "";
    // The text was allocated by the ACL library and is released with acl_free, just like the list
    // itself.
    acl_free(text);
    acl_free(acl);
    return result;
}
} // namespace

// A folder made from a source folder carries its attributes: owner, group, mode with its special
// bits, extended attributes and both access lists (its dates come once it is filled).
TEST_F(ConcreteFixture, AFolderMadeFromASourceFolderCarriesAllItsAttributes) {
    // Giving a folder to arbitrary user and group numbers takes root.
    VORN_SKIP_UNLESS_ROOT();
    const QString from = dir.makeFolder(QStringLiteral("src/docs"));
    const QByteArray native = QFile::encodeName(from);
    ASSERT_EQ(::chown(native.constData(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(native.constData(), 02750), 0);
    // Not every file system takes user attributes. Where they are missing, that part is left out
    // and the rest is still tested.
    const bool xattrs = supportsUserXattrs(dir.filePath(QStringLiteral("src")));
    if (xattrs) {
        ASSERT_EQ(::setxattr(native.constData(), "user.label", "red", 3, 0), 0);
    }
    bool acls = true;
    for (const acl_type_t type : {ACL_TYPE_ACCESS, ACL_TYPE_DEFAULT}) {
        // With a named user in the list, the mask takes the place of the group bits in the mode.
        // Here rwx, r-x and --- give 7, 5 and 0, so the folder's mode remains 02750 and can still
        // be compared below.
        acl_t acl = acl_from_text("u::rwx,u:65534:r-x,g::r-x,m::r-x,o::---");
        ASSERT_NE(acl, nullptr);
        // True only if both lists could be set. After one failure the other isn't tried, and the
        // comparison at the end is skipped.
        acls = acls && acl_set_file(native.constData(), type, acl) == 0;
        acl_free(acl);
    }

    auto made = item(destination)->createSubdirectory("docs", *item(source, "docs"));
    ASSERT_TRUE(made.ok()) << made.error().toString().toStdString();
    // A folder can be made and still come with a warning, so success alone doesn't show that
    // everything was carried over.
    EXPECT_FALSE(made->warning) << made->warning->toString().toStdString();
    const QString copy = dir.filePath(QStringLiteral("dst/docs"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    if (xattrs) {
        char value[8] = {};
        // getxattr returns the length of the value, 3 for "red", and -1 if the attribute is
        // missing.
        EXPECT_EQ(::getxattr(QFile::encodeName(copy).constData(), "user.label", value,
                             sizeof value),
                  3);
    }
    if (acls) {
        for (const acl_type_t type : {ACL_TYPE_ACCESS, ACL_TYPE_DEFAULT})
            EXPECT_EQ(aclOf(copy, type), aclOf(from, type)) << type;
    }
    // The item knows the folder it made.
    ASSERT_NE(made->item->attributes(), nullptr);
    EXPECT_EQ(made->item->attributes()->mode() & 07777, 02750u);
}

// The item for dst/sub is made while that is a real folder, which is then swapped for a link.
// Working through the item must fail rather than write into the folder the link points to.
TEST_F(ConcreteFixture, FolderReplacedByALinkBetweenScanAndChangeIsNotFollowed) {
    dir.makeFolder(QStringLiteral("dst/sub"));
    dir.makeFolder(QStringLiteral("outside"));
    dir.writeFile(QStringLiteral("src/a.txt"), "content");
    auto from = item(source, "a.txt");
    auto sub = item(destination, "sub");

    // The folder has to go first, because a link can't be made under a name that is taken.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("dst/sub"))).removeRecursively());
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")),
                            dir.filePath(QStringLiteral("dst/sub"))));

    auto placed = sub->createCItem("a.txt", *from, false);
    EXPECT_FALSE(placed.ok());
    auto folder = sub->createSubdirectory("made", *from);
    EXPECT_FALSE(folder.ok());
    // The failures above would not be enough: something could have been created outside before the
    // error came back.
    EXPECT_TRUE(names(QStringLiteral("outside")).isEmpty());
    EXPECT_TRUE(sub->hasChangedSinceScan());
}

namespace {
// The immutable flag of a file or folder: set (or cleared) and read back.
bool setImmutable(const QString& path, bool on) {
    // Read-only is enough for the flag calls and is the one way to open a folder. O_NONBLOCK keeps
    // the open from waiting, for instance on a pipe.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first because setting them replaces the whole set; only the immutable bit
    // may change. If reading fails, nothing is written.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}
// Also false when the file can't be opened or the file system has no such flags, so a true answer
// means the flag was really read.
bool isImmutable(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return ok && (flags & FS_IMMUTABLE_FL);
}
} // namespace

// In an immutable folder not even root can create, rename or remove a name. The copy therefore has
// to lift the flag, do its work and set it again.
TEST_F(ConcreteFixture, LockedDestinationFolderIsOpenedForTheCopyAndLockedAgain) {
    VORN_SKIP_UNLESS_ROOT();
    const QString locked = dir.makeFolder(QStringLiteral("dst/locked"));
    dir.writeFile(QStringLiteral("dst/locked/a.txt"), "old");
    // Comes after the old file is written, since nothing could be added to the folder once it is
    // locked.
    if (!setImmutable(locked, true)) GTEST_SKIP() << "the file system takes no immutable flag";
    dir.writeFile(QStringLiteral("src/a.txt"), "new");
    auto from = item(source, "a.txt");
    auto into = item(destination, "locked");

    auto placed = into->createCItem("a.txt", *from, false);
    EXPECT_TRUE(isImmutable(locked));
    // The flag is cleared before the first assertion that can end the test; otherwise the
    // temporary folder could not be removed.
    setImmutable(locked, false);
    ASSERT_TRUE(placed.ok()) << placed.error().toString().toStdString();
    EXPECT_EQ(contents(QStringLiteral("dst/locked/a.txt")), "new");
    ASSERT_NE(placed->replaced, nullptr);
    EXPECT_TRUE(placed->replaced->deleteObject().ok());
}

// Deleting opens the object up (its mode lacks bits); what stays of it under another link is
// put back as it was, extended attributes and all.
TEST_F(ConcreteFixture, ADeletedFileLeavesItsOtherLinkAsItWas) {
    // Both names lead to one inode, so any mode or attribute changed on a.txt in order to delete
    // it shows on other-link.txt as well.
    const QString file = dir.writeFile(QStringLiteral("dst/a.txt"), "shared");
    const QString other = dir.filePath(QStringLiteral("dst/other-link.txt"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0440), 0);
    const bool xattrs = test::supportsUserXattrs(dir.filePath(QStringLiteral("dst")));
    if (xattrs) {
        ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.note", "kept", 4, 0), 0);
    }

    ASSERT_TRUE(item(destination, "a.txt")->deleteObject().ok());
    EXPECT_FALSE(QFileInfo::exists(file));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0440u);
    if (xattrs) {
        char value[8] = {};
        // The length of "kept"; a lost attribute would give -1.
        EXPECT_EQ(
            ::getxattr(QFile::encodeName(other).constData(), "user.note", value, sizeof value), 4);
    }
}

namespace {
// The two folders of a fresh copy held open as a scan holds them, and the scanned source file.
struct FreshCopyParts {
    // The tests fill these three by position: source folder, destination folder, source file.
    // Changing the order would swap the folders without a compile error.
    std::unique_ptr<ConcreteItem> sourceFolder;
    std::unique_ptr<ConcreteItem> into;
    std::unique_ptr<ConcreteItem> from;
    // More than a check: it also opens both folders and holds them open. It has to succeed before
    // copy(), which uses all three items without testing them for null.
    bool ready() const {
        return sourceFolder && into && from && sourceFolder->holdOpen().ok() &&
               into->holdOpen().ok() && into->canCopyInFresh(*from, *sourceFolder);
    }
    // The copy takes the source's own name in the destination folder.
    Result<ConcreteItem::FreshCopy> copy() {
        return into->copyInFresh(from->name(), *from, *sourceFolder);
    }
};
} // namespace

// A fresh copy is not read back: its item knows only that it is a file, matches no look that
// compares it with the scan, and learns who it is from its first snapshot, which shows the
// source's attributes on the copy.
TEST_F(ConcreteFixture, AFreshCopyCarriesTheAttributesAndLearnsItsIdentityAtItsFirstLook) {
    const QString path = dir.writeFile(QStringLiteral("src/a.txt"), "fresh");
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(chmod(native.constData(), 0640), 0);
    const bool xattrs = supportsUserXattrs(dir.filePath(QStringLiteral("src")));
    if (xattrs) {
        ASSERT_EQ(setxattr(native.constData(), "user.kept", "v", 1, 0), 0);
    }
    // Access time first, then modification time. The odd 5 and 7 nanoseconds would be lost by a
    // copy that kept whole seconds or microseconds. They are set after the writing, which would
    // move the modification time.
    const timespec times[2] = {{1'000'000'000, 5}, {1'500'000'000, 7}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    // The items are made once the source has its final mode, attributes and dates, so what they
    // saw of it still holds when the copy starts.
    FreshCopyParts parts{item(source), item(destination), item(source, "a.txt")};
    ASSERT_TRUE(parts.ready());

    auto copied = parts.copy();
    ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
    ASSERT_TRUE(copied->changed.isEmpty());
    ASSERT_NE(copied->item, nullptr);
    EXPECT_EQ(contents(QStringLiteral("dst/a.txt")), "fresh");
    // The test's own look at the file, taken past the item, so the item still hasn't learned its
    // identity when it is questioned below.
    struct stat made;
    ASSERT_EQ(
        lstat(QFile::encodeName(dir.filePath(QStringLiteral("dst/a.txt"))).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_EQ(made.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(made.st_mtim.tv_nsec, 7);
    if (xattrs) {
        char value[4] = {};
        EXPECT_EQ(
            lgetxattr(QFile::encodeName(dir.filePath(QStringLiteral("dst/a.txt"))).constData(),
                      "user.kept", value, sizeof value),
            1);
        EXPECT_EQ(value[0], 'v');
    }

    ConcreteItem& copy = *copied->item;
    EXPECT_EQ(copy.seenState().type, mode_t(S_IFREG));
    // Has to come before attributes(), which takes the first snapshot. Until then the item can't
    // match even the true state of its own file.
    EXPECT_FALSE(copy.isAsScanned(made, false));
    const fs::ItemAttributes* attributes = copy.attributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->mode() & 07777, 0640u);
    EXPECT_EQ(copy.inode(), made.st_ino);
    EXPECT_EQ(copy.device(), made.st_dev);
    // After the snapshot the item knows its inode and device, and the state read earlier now
    // matches.
    EXPECT_TRUE(copy.isAsScanned(made, true));
}

// The copy's file is made before the source is checked: a source replaced since its scan is
// reported and leaves nothing behind in the destination.
TEST_F(ConcreteFixture, AFreshCopyOfASourceReplacedSinceItsScanLeavesNothing) {
    // The source is scanned first and then another file is renamed over it: the name is the same,
    // but the file behind it is a different one.
    dir.writeFile(QStringLiteral("src/a.txt"), "scanned");
    FreshCopyParts parts{item(source), item(destination), item(source, "a.txt")};
    ASSERT_TRUE(parts.ready());
    dir.writeFile(QStringLiteral("src/b.txt"), "another");
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath(QStringLiteral("src/b.txt"))).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("src/a.txt"))).constData()),
              0);

    auto copied = parts.copy();
    // A changed source is not an error. The result is ok, says in its changed field what happened,
    // and holds no item, so a caller has to look at that field before using the item.
    ASSERT_TRUE(copied.ok()) << copied.error().toString().toStdString();
    EXPECT_FALSE(copied->changed.isEmpty());
    EXPECT_EQ(copied->item, nullptr);
    EXPECT_TRUE(names(QStringLiteral("dst")).isEmpty());
}
