/*
 * Checks how a path becomes a chain of root objects. Where a volume, a server or a disk image can
 * be identified, an outer root records it and an inner PathRoot holds the rest of the path;
 * otherwise a single PathRoot holds the absolute path. The tests that need a particular kind of
 * mount make a real one, which takes root, then parse a folder on it and compare the entities from
 * the outermost inwards before looking at the recorded values. The last test runs
 * scrubDuplicateUUIDs over volume roots set up by hand.
 */
#include "app/roots/RootsFromPaths.h"
#include "app/roots/DuplicateVolumeUUIDs.h"
#include "app/roots/RootIconArchive.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/PathRoot.h"
#include "core/model/RunScript.h"
#include "core/model/VolumeRoot.h"
#include "core/util/InternalError.h"
#include "core/volumes/DiskImages.h"

#include "core/model/ModelFixture.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vorn;

namespace {

// The roots from the top down to the innermost.
QList<model::Root*> chainOf(model::Root* top) {
    // A null top gives an empty list, so a parse without a result shows up as a mismatch of
    // entities and not as a crash.
    QList<model::Root*> chain;
    for (model::Root* root = top; root; root = root->anyContainedRoot())
        chain << root;
    return chain;
}

QStringList entitiesOf(const QList<model::Root*>& chain) {
    QStringList names;
    for (const model::Root* root : chain)
        names << root->entityName();
    return names;
}

// Mounts made by mountImage are held in guards and outlast the call that made them; a test that
// mounts by other means keeps a MountPointGuard of its own.
class RootsFromPaths : public test::ModelFixture {
protected:
    // Mounts the image (on a loop device) at a new folder of the test.
    QString mountImage(const test::ImageGuard& image, const QString& folder,
                       const QStringList& options = {}) {
        const QString mountPoint = dir.makeFolder(folder);
        guards.push_back(std::make_unique<test::MountPointGuard>(mountPoint));
        // Further options go between "-o loop" and the two paths; without them the command is
        // mount -o loop <image> <mountPoint>.
        test::runSetupTool(QStringLiteral("mount"),
                           QStringList{QStringLiteral("-o"), QStringLiteral("loop")} + options +
                               QStringList{image.imagePath(), mountPoint});
        return mountPoint;
    }

    std::vector<std::unique_ptr<test::MountPointGuard>> guards;
};

TEST_F(RootsFromPaths, FolderOnAVolumeIsFoundByTheVolumesUUIDAndItsPathBelow) {
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard image(test::makeExt4Image(dir, QStringLiteral("disk.img"), uuid, "Backup"));
    const QString mountPoint = mountImage(image, QStringLiteral("Backup"));
    // Made after the mount, so that the folders lie on the image's file system and not beneath it.
    QDir(mountPoint).mkpath(QStringLiteral("Users/user1/Documents"));
    const QString folder = mountPoint + QStringLiteral("/Users/user1/Documents");

    // Disk images aside, the loop-mounted image stands for any disk.
    const QList<model::Root*> chain =
        chainOf(app::parseNewPathAllLocal(folder, true, false, *context));
    // An ASSERT, since the lines below index the chain and use the casts without a null check.
    ASSERT_EQ(entitiesOf(chain), (QStringList{"VolumeRoot", "PathRoot"}));
    const auto* volume = dynamic_cast<model::VolumeRoot*>(chain[0]);
    // The root holds the UUID in upper case, whereas the image was made with it as
    // freshFileSystemUuid gave it.
    EXPECT_EQ(volume->volumeUUID(), uuid.toUpper());
    EXPECT_EQ(volume->volumeName(), QStringLiteral("Backup"));
    EXPECT_EQ(volume->lastSeenFSPath(), mountPoint);
    const auto* path = dynamic_cast<model::PathRoot*>(chain[1]);
    // The path is relative to the volume, without a leading slash, and so holds wherever the
    // volume is mounted next. The absolute place at the time of parsing is kept apart, in
    // lastSeenFSPath.
    EXPECT_EQ(path->path(), QStringLiteral("Users/user1/Documents"));
    EXPECT_EQ(path->lastSeenFSPath(), folder);
    for (const model::Root* root : chain)
        EXPECT_FALSE(app::storedIcon(*root).isNull()) << root->entityName().toStdString();

    // The volume itself is the volume root alone.
    EXPECT_EQ(entitiesOf(chainOf(app::parseNewPathAllLocal(mountPoint, true, false, *context))),
              QStringList{"VolumeRoot"});

    // Without the volume's UUID to record, the folder is its absolute path.
    const QList<model::Root*> plain =
        chainOf(app::parseNewPathAllLocal(folder, false, false, *context));
    ASSERT_EQ(entitiesOf(plain), QStringList{"PathRoot"});
    // A PathRoot on its own holds an absolute path and one inside a volume a relative one, so what
    // path() means depends on the root around it.
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(plain[0])->path(), folder);
}

TEST_F(RootsFromPaths, FolderInsideADiskImageHangsBelowTheChainOfTheImageFile) {
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard image(test::makeExt4Image(dir, QStringLiteral("Photos.img"), uuid));
    auto attached = volumes::attachDiskImage(image.imagePath());
    ASSERT_TRUE(attached.ok()) << attached.error().toString().toStdString();
    // The mount point is chosen by attachDiskImage, so the guard can be made only once the
    // attaching has succeeded.
    test::MountPointGuard unmount(attached->mountPoint());
    const QString folder = attached->mountPoint() + QStringLiteral("/2024");
    ASSERT_TRUE(QDir().mkpath(folder));

    // A root that exists already: the parser has to hang this very object below the chain it
    // makes, which the comparison of pointers further down confirms.
    model::Root* child = insert<model::Root>("PathRoot");
    const QList<model::Root*> chain =
        chainOf(app::parseNewPathWithChild(folder, true, true, *context, child, false));
    // The image file's own chain (its volume and its path, as its file system allows), then
    // the image's volume, the folder and the child.
    ASSERT_GE(chain.size(), 4);
    // How many roots stand for the image file depends on the file system that holds the test's
    // folder, so the chain is compared from its end. Of five roots mid(1) is taken, of four
    // mid(0).
    const QList<model::Root*> tail = chain.mid(chain.size() - 4);
    EXPECT_EQ(entitiesOf(tail), (QStringList{"PathRoot", "DiskImageRoot", "PathRoot", "PathRoot"}));
    // The expected path goes through standardizedImagePath too, as the recorded form need not be
    // the one the test wrote.
    EXPECT_EQ(tail[0]->lastSeenFSPath(), volumes::standardizedImagePath(image.imagePath()));
    // The cast to VolumeRoot relies on a disk image's root being a volume root as well, with a
    // UUID and a last seen mount point.
    const auto* imageRoot = dynamic_cast<model::VolumeRoot*>(tail[1]);
    EXPECT_EQ(imageRoot->lastSeenFSPath(), attached->mountPoint());
    EXPECT_EQ(imageRoot->volumeUUID(), uuid.toUpper());
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(tail[2])->path(), QStringLiteral("2024"));
    EXPECT_EQ(tail[3], child);
    // Leaves out the last root, the child, which the test inserted itself. The roots the parser
    // made are all marked encrypted, those of the image file included.
    for (const model::Root* root : chain.mid(0, chain.size() - 1))
        EXPECT_TRUE(root->encrypted()) << root->entityName().toStdString();
}

TEST_F(RootsFromPaths, FolderReachedThroughABindMountIsItsAbsolutePath) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard image(
        test::makeExt4Image(dir, QStringLiteral("disk.img"), test::freshFileSystemUuid()));
    const QString mountPoint = mountImage(image, QStringLiteral("whole"));
    QDir(mountPoint).mkpath(QStringLiteral("shared/inner"));
    // The bind mount shows the volume's UUID too; found by it, the root would open at "whole".
    const QString bound = dir.makeFolder(QStringLiteral("bound"));
    // A local guard ends with the test body, before the fixture's guards, so the bind mount is let
    // go before the mount it shows a part of.
    test::MountPointGuard unbind(bound);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("--bind"), mountPoint + QStringLiteral("/shared"), bound});

    // Taken relative to its mount point, the folder would be "inner" on a volume with this UUID.
    // At the top of "whole" there is no such folder, for it lies at shared/inner there; the
    // absolute path avoids the mix-up.
    const QString folder = bound + QStringLiteral("/inner");
    const QList<model::Root*> chain =
        chainOf(app::parseNewPathAllLocal(folder, true, false, *context));
    ASSERT_EQ(entitiesOf(chain), QStringList{"PathRoot"});
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(chain[0])->path(), folder);
}

TEST_F(RootsFromPaths, FolderOnASubvolumeIsItsAbsolutePath) {
    VORN_SKIP_UNLESS_ROOT();
    // Given a list of folders, findExecutable searches those and not PATH; tools that make file
    // systems usually lie in sbin, which an ordinary PATH may lack.
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        GTEST_SKIP() << "mkfs.btrfs is not installed";
    const QString imagePath = dir.filePath(QStringLiteral("system.img"));
    // truncate sets the length without writing the blocks, so the image takes up little space
    // until it is formatted. mkfs.btrfs refuses a device that is much smaller.
    test::runSetupTool(QStringLiteral("truncate"),
                       {QStringLiteral("-s"), QStringLiteral("128M"), imagePath});
    test::runSetupTool(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), imagePath});
    test::ImageGuard image(imagePath);
    // Both mounts below have to show one file system, so the image is attached once and the device
    // mounted twice, instead of going through mountImage.
    const QString device = QStringLiteral("/dev/") + image.attach();
    const QString top = dir.makeFolder(QStringLiteral("top"));
    test::MountPointGuard unmountTop(top);
    test::runSetupTool(QStringLiteral("mount"), {device, top});
    // A subvolume can be created only on a mounted file system, hence the order: mount the top,
    // create home, then mount it with subvol=home.
    test::runSetupTool(QStringLiteral("btrfs"),
                       {QStringLiteral("-q"), QStringLiteral("subvolume"), QStringLiteral("create"),
                        top + QStringLiteral("/home")});
    QDir(top).mkpath(QStringLiteral("home/user1"));
    // Like a system's / and /home: two subvolumes of one file system, one UUID.
    const QString home = dir.makeFolder(QStringLiteral("home"));
    test::MountPointGuard unmountHome(home);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("subvol=home"), device, home});

    // Below the subvolume this is "user1", but seen from the file system's top it is home/user1.
    // With one UUID for both mounts, the relative path could be looked up under the wrong one.
    const QString folder = home + QStringLiteral("/user1");
    const QList<model::Root*> chain =
        chainOf(app::parseNewPathAllLocal(folder, true, false, *context));
    ASSERT_EQ(entitiesOf(chain), QStringList{"PathRoot"});
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(chain[0])->path(), folder);
    // The file system's own top is a volume as any other.
    EXPECT_EQ(entitiesOf(chainOf(app::parseNewPathAllLocal(top, true, false, *context))),
              QStringList{"VolumeRoot"});
}

TEST_F(RootsFromPaths, PackagedSoftwareImageIsNoDiskImageAndAReadOnlyVolumeWithoutUUIDIsAPath) {
    VORN_SKIP_UNLESS_ROOT();
    if (QStandardPaths::findExecutable(QStringLiteral("mksquashfs")).isEmpty())
        GTEST_SKIP() << "mksquashfs is not installed";
    dir.writeFile(QStringLiteral("content/bin/tool"), "#!/bin/sh\n");
    const QString imagePath = dir.filePath(QStringLiteral("tool.snap"));
    // The inside of "content" becomes the top of the image, so the mounted folder holds "bin" and
    // nothing else, which the last check relies on.
    test::runSetupTool(QStringLiteral("mksquashfs"),
                       {dir.filePath(QStringLiteral("content")), imagePath,
                        QStringLiteral("-quiet"), QStringLiteral("-noappend")});
    test::ImageGuard image(imagePath);
    const QString mountPoint = mountImage(image, QStringLiteral("snap"));
    // Makes sure that the mount counts as backed by an image; otherwise the missing DiskImageRoot
    // below would prove nothing.
    ASSERT_TRUE(volumes::dmgFilePathsForMountPaths().contains(mountPoint));

    const QString folder = mountPoint + QStringLiteral("/bin");
    const QList<model::Root*> chain = chainOf(app::parseNewPath(folder, true, false, *context));
    // squashfs has no UUID by which the volume could be found again, and a read-only mount cannot
    // be given one, so the absolute path is what remains.
    ASSERT_EQ(entitiesOf(chain), QStringList{"PathRoot"});
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(chain[0])->path(), folder);
    // Nothing was written to make up a UUID for it.
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"bin"});
}

TEST_F(RootsFromPaths, AHomeFolderMountedFromAnImageIsItsVolumeNotADiskImage) {
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    // The part of the fresh UUID in the name keeps the folder from coinciding with a real user's
    // home, as it lies outside the test's own folder.
    test::ImageGuard image(test::makeExt4Image(dir, QStringLiteral("user.home"), uuid));
    // As a home folder kept in an image of its own is mounted: at /home/<user>.
    const QString home = QStringLiteral("/home/vorn-test-") + uuid.left(8);
    ASSERT_TRUE(QDir().mkpath(home));
    test::MountPointGuard unmount(home);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("loop"), image.imagePath(), home});
    // The mount is listed as backed by an image here too, but unlike the squashfs one it has a
    // UUID, and the chain starts with a plain VolumeRoot.
    ASSERT_TRUE(volumes::dmgFilePathsForMountPaths().contains(home));
    QDir(home).mkpath(QStringLiteral("Documents"));

    const QList<model::Root*> chain =
        chainOf(app::parseNewPath(home + QStringLiteral("/Documents"), true, false, *context));
    ASSERT_EQ(entitiesOf(chain), (QStringList{"VolumeRoot", "PathRoot"}));
    EXPECT_EQ(dynamic_cast<model::VolumeRoot*>(chain[0])->volumeUUID(), uuid.toUpper());
}

TEST_F(RootsFromPaths, FolderOnAServerVolumeIsFoundByTheServersURL) {
    VORN_SKIP_UNLESS_ROOT();
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        GTEST_SKIP() << "no FUSE file system to stand in for sshfs (bindfs)";
    // A FUSE view whose type and source read as sshfs's: "<user>@<host>:<folder>".
    const QString source = dir.makeFolder(QStringLiteral("me@box:srv"));
    QDir(source).mkpath(QStringLiteral("Films"));
    const QString mountPoint = dir.makeFolder(QStringLiteral("share"));
    test::MountPointGuard unmount(mountPoint);
    test::runSetupTool(QStringLiteral("bindfs"),
                       {QStringLiteral("-o"), QStringLiteral("subtype=sshfs"), source, mountPoint});

    const QList<model::Root*> chain =
        chainOf(app::parseNewPath(mountPoint + QStringLiteral("/Films"), true, false, *context));
    ASSERT_EQ(entitiesOf(chain), (QStringList{"NetworkVolumeRoot", "PathRoot"}));
    const auto* server = dynamic_cast<model::NetworkVolumeRoot*>(chain[0]);
    // The URL is compared at its two ends because the source is a full path that ends in
    // "me@box:srv": what comes before the @ can vary with the test's folder.
    EXPECT_TRUE(server->urlString().startsWith(QStringLiteral("sftp://")));
    // A server folder without a leading slash is relative to the login's home folder, which the
    // URL writes as "~".
    EXPECT_TRUE(server->urlString().endsWith(QStringLiteral("@box/~/srv")));
    // A null and an empty QString compare as equal, so this line cannot tell an unset name from an
    // empty one; the QVariant in the next line can.
    EXPECT_EQ(server->username(), QString());
    EXPECT_TRUE(server->value(u"username").isValid()); // empty, not unset
    EXPECT_EQ(server->volumeName(), QStringLiteral("srv"));
    EXPECT_EQ(server->lastSeenFSPath(), mountPoint);
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(chain[1])->path(), QStringLiteral("Films"));

    // Where servers are not to be recognised, it is a folder like any other.
    EXPECT_NE(entitiesOf(chainOf(app::parseNewPathAllLocal(mountPoint + QStringLiteral("/Films"),
                                                           true, false, *context)))
                  .first(),
              QStringLiteral("NetworkVolumeRoot"));
}

TEST_F(RootsFromPaths, FolderOnAMemoryFileSystemIsItsAbsolutePath) {
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isDir()) GTEST_SKIP() << "no /dev/shm here";
    // QTemporaryDir puts random characters in place of the X's and removes the folder when it goes
    // out of scope.
    QTemporaryDir memory(shm + QStringLiteral("/vorn-roots-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    const QList<model::Root*> chain =
        chainOf(app::parseNewPath(memory.path(), true, false, *context));
    // A file system in memory has no UUID to record, so path and lastSeenFSPath are the same
    // absolute path.
    ASSERT_EQ(entitiesOf(chain), QStringList{"PathRoot"});
    EXPECT_EQ(dynamic_cast<model::PathRoot*>(chain[0])->path(), memory.path());
    EXPECT_EQ(chain[0]->lastSeenFSPath(), memory.path());
}

// The parser takes absolute paths and answers others with an exception, not with a null root, so a
// caller has to make a path absolute first.
TEST_F(RootsFromPaths, RelativeOrEmptyPathIsAProgrammingError) {
    EXPECT_THROW(app::parseNewPath(QString(), true, false, *context), InternalErrorException);
    EXPECT_THROW(app::parseNewPath(QStringLiteral("Documents"), true, false, *context),
                 InternalErrorException);
}

class DuplicateVolumeUUIDs : public test::ModelFixture {};

TEST_F(DuplicateVolumeUUIDs, WholeVolumesClaimingOneUUIDAtDifferentPathsBothLoseIt) {
    struct Volume {
        const char* uuid;
        const char* lastSeen;
        bool withFolder; // a folder root inside: the volume is no leaf
    };
    struct Case {
        const char* name;
        std::vector<Volume> volumes;
        QStringList uuidsAfter;
    };
    const QString u1 = QStringLiteral("5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C");
    // Two whole volumes with one UUID lose it when they were last seen at /media/A and /media/B;
    // both seen at /media/A, they pass for one volume and keep it. In the last row the first
    // volume holds a folder, so the second has no whole volume to clash with and both keep theirs.
    const Case cases[] = {
        {"different paths",
         {{"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/A", false},
          {"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/B", false}},
         {"", ""}},
        {"same path",
         {{"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/A", false},
          {"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/A", false}},
         {u1, u1}},
        {"different UUIDs",
         {{"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/A", false},
          {"0B6A7C3D-1E2F-4A5B-8C9D-0E1F2A3B4C5D", "/media/B", false}},
         {u1, "0B6A7C3D-1E2F-4A5B-8C9D-0E1F2A3B4C5D"}},
        {"a volume with a folder inside is no leaf",
         {{"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/A", true},
          {"5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C", "/media/B", false}},
         {u1, u1}},
    };
    for (const Case& c : cases) {
        // Each row gets a script of its own, as earlier rows stay in the context. If volumes of
        // other scripts counted, /media/B of the last row would clash with /media/A of the second.
        auto* script = insert<model::RunScript>("RunScript");
        // The same objects in two lists: roots in the type setToMany takes, volumes typed for
        // reading the UUIDs back in the order of the row.
        QList<model::VolumeRoot*> volumes;
        QList<store::ManagedObject*> roots;
        for (const Volume& v : c.volumes) {
            auto* volume = insert<model::VolumeRoot>("VolumeRoot");
            volume->setValue(u"volumeUUID", QString::fromLatin1(v.uuid));
            volume->setValue(u"lastSeenFSPath", QString::fromLatin1(v.lastSeen));
            volume->setValue(u"order", double(roots.size()));
            // The folder is tied to the volume by containedByRoot alone and is not put in roots,
            // so the script's own roots are still just the volumes.
            if (v.withFolder) insert<model::Root>("PathRoot")->setToOne(u"containedByRoot", volume);
            volumes << volume;
            roots << volume;
        }
        script->setToMany(u"roots", roots);
        app::scrubDuplicateUUIDs(script);
        QStringList after;
        for (const model::VolumeRoot* volume : volumes)
            after << volume->volumeUUID();
        EXPECT_EQ(after, c.uuidsAfter) << c.name;
    }
}

} // namespace
