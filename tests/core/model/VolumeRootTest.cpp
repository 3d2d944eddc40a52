/*
 * Opens and closes volume roots against real ext4 images attached as loop devices, and checks what
 * is mounted, which paths the roots report, which status texts appear and which events are logged.
 * A volume is found by its UUID or, without one, by the path where it was last seen. A root placed
 * inside a volume follows it: it has a local path while the volume is open and none afterwards.
 * The tests that mount or attach images need root and are skipped otherwise.
 */
#include "RootFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/VolumeRoot.h"
#include "core/volumes/LocalMounting.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/SubstituteVolumeUUID.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/xattr.h>

using namespace vorn;
using model::Root;

namespace {

// Adds volume roots to the run of the root fixture and keeps the image files in a folder of their
// own. That folder belongs to the fixture, so it outlives the guards that the tests create
// locally.
class VolumeRootTest : public test::RootFixture {
protected:
    model::VolumeRoot* addVolume(const QString& uuid,
                                 const QString& name = QStringLiteral("Backup Disk")) {
        auto* root = addRoot<model::VolumeRoot>("VolumeRoot");
        // An empty UUID is not stored at all, which leaves a volume that can only be found by its
        // last seen path, or not at all.
        if (!uuid.isEmpty()) root->setValue(u"volumeUUID", uuid.toUpper());
        root->setValue(u"volumeName", name);
        return root;
    }
    test::TempDir images;
};

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // ASSERT needs a function returning void and leaves only this helper; the calling test goes on
    // after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // The placeholder text keeps an unreadable file apart from an empty one in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

TEST_F(VolumeRootTest, VolumeFoundByItsUUIDIsMountedWrittenAndUnmounted) {
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard guard(test::makeExt4Image(images, QStringLiteral("disk.img"), uuid,
                                               QStringLiteral("Backup Disk")));
    const QString device = guard.attach();
    // The name is wrong on purpose: the UUID alone must find the volume, and opening it then
    // replaces the name with the file system's label.
    auto* volume = addVolume(uuid, QStringLiteral("Old Name"));
    Root* folder = addPathInside(volume, QStringLiteral("/"));

    ASSERT_TRUE(volume->open()) << loggedCodes().value(0);
    const QString mountPath = volume->localFSPath();
    EXPECT_TRUE(volume->shouldUnmountVolumeWhenDone());
    EXPECT_TRUE(volumes::isMountPoint(mountPath));
    EXPECT_EQ(volumes::mountPathForDeviceIdentifier(device), mountPath);
    EXPECT_EQ(folder->localFSPath(), mountPath);
    EXPECT_EQ(volume->lastSeenFSPath(), mountPath);
    EXPECT_EQ(volume->volumeName(), QStringLiteral("Backup Disk"));
    // The texts still use the old name, since the label is known only after mounting. The empty
    // text at the end clears the status.
    EXPECT_EQ(statusTexts,
              (QStringList{QStringLiteral("Checking whether Old Name is already mounted"),
                           QStringLiteral("Mounting Old Name"), QString()}));
    writeFile(folder->localFSPath() + QStringLiteral("/note.txt"), "kept");

    statusTexts.clear();
    ASSERT_TRUE(volume->close());
    EXPECT_EQ(statusTexts, (QStringList{QStringLiteral("Unmounting Backup Disk"), QString()}));
    EXPECT_TRUE(volumes::mountPathForDeviceIdentifier(device).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mountPath)); // the folder made to mount on went too
    EXPECT_EQ(volume->localFSPath(), QString());
    EXPECT_EQ(folder->localFSPath(), QString());
    // Unlike the local path, the last seen path survives closing.
    EXPECT_EQ(volume->lastSeenFSPath(), mountPath);

    // Found again, the volume holds what was written.
    ASSERT_TRUE(volume->open());
    EXPECT_EQ(readFile(folder->localFSPath() + QStringLiteral("/note.txt")), QByteArray("kept"));
    ASSERT_TRUE(volume->close());
    EXPECT_TRUE(volumes::mountPathForDeviceIdentifier(device).isEmpty());
    EXPECT_TRUE(runLog->events.isEmpty());
}

TEST_F(VolumeRootTest, AVolumeMountedBeforeTheRunGoesOnlyWhenAMarkerAsks) {
    VORN_SKIP_UNLESS_ROOT();
    struct Case {
        const char* marker;
        bool unmounted;
        bool detached;
    };
    // Without a marker the volume stays mounted. The first marker unmounts it but leaves the loop
    // device attached; the second does both.
    const Case cases[] = {
        {"", false, false}, {".vornunmountme", true, false}, {".vornejectme", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const QString uuid = test::freshFileSystemUuid();
        // The distance from the start of the array is the index of the case, so the images are
        // named user0.img, user1.img and user2.img.
        test::ImageGuard guard(
            test::makeExt4Image(images, QStringLiteral("user%1.img").arg(&c - cases), uuid));
        const QString device = guard.attach();
        auto mounted = volumes::mountDevice(device);
        ASSERT_TRUE(mounted.ok()) << mounted.error().toString().toStdString();

        auto* volume = addVolume(uuid);
        addPathInside(volume, QStringLiteral("/"));
        ASSERT_TRUE(volume->open());
        EXPECT_EQ(volume->localFSPath(), *mounted);
        EXPECT_FALSE(volume->shouldUnmountVolumeWhenDone());
        // Written only after open(), so close() has to look for the marker at that moment. In the
        // case without a marker nothing is written.
        if (*c.marker) writeFile(*mounted + u'/' + QString::fromLatin1(c.marker), "");
        ASSERT_TRUE(volume->close());

        EXPECT_EQ(volumes::isMountPoint(*mounted), !c.unmounted);
        EXPECT_EQ(guard.loopDevices().isEmpty(), c.detached);
        EXPECT_TRUE(runLog->events.isEmpty());
    }
}

TEST_F(VolumeRootTest, AnUnmountedVolumeIsNeverTakenForItsEmptyMountPoint) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard guard(
        test::makeExt4Image(images, QStringLiteral("disk.img"), test::freshFileSystemUuid()));
    const QString mountPoint = dir.makeFolder(QStringLiteral("Backup Disk"));
    test::MountPointGuard mountGuard(mountPoint);
    // Mounted by the system tool and not by the root, so the root must treat the volume as someone
    // else's and leave it mounted.
    test::runSetupTool(QStringLiteral("mount"), {guard.imagePath(), mountPoint});

    // A volume known only by where it was seen.
    auto* volume = addVolume(QString());
    volume->setValue(u"lastSeenFSPath", mountPoint);
    Root* folder = addPathInside(volume, QStringLiteral("/"));
    ASSERT_TRUE(volume->open());
    EXPECT_EQ(folder->localFSPath(), mountPoint);
    ASSERT_TRUE(volume->close());
    EXPECT_TRUE(volumes::isMountPoint(mountPoint)); // not ours, no marker: it stays

    // Unmounting leaves the empty folder behind. The last seen path still exists then, so its
    // existence alone must not count as finding the volume; a run would otherwise write into the
    // bare folder.
    test::runSetupTool(QStringLiteral("umount"), {mountPoint});
    ASSERT_TRUE(QFileInfo(mountPoint).isDir());
    EXPECT_FALSE(volume->open());
    EXPECT_EQ(volume->localFSPath(), QString());
    EXPECT_EQ(folder->localFSPath(), QString());
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kCouldntFindDisk);
    // With no UUID to name the volume, the event gives the path that was searched.
    EXPECT_EQ(event.details,
              (QVariantMap{{QStringLiteral("Path"), mountPoint}, {QStringLiteral("Root"), 0u}}));
    // Nor was the folder given a made-up volume UUID.
    char buffer[128];
    EXPECT_EQ(getxattr(QFile::encodeName(mountPoint).constData(), volumes::kFakeVolumeUUIDAttribute,
                       buffer, sizeof buffer),
              -1);
    // ENODATA means the folder was reached but lacks the attribute. A missing folder or a file
    // system without attributes would give another error and prove nothing.
    EXPECT_EQ(errno, ENODATA);
}

TEST_F(VolumeRootTest, AUUIDOnTwoDevicesOpensNothing) {
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard first(test::makeExt4Image(images, QStringLiteral("a.img"), uuid));
    // The second image repeats the UUID, as a copied disk would. Choosing either one could put the
    // data on the wrong disk, so neither may be mounted.
    test::ImageGuard second(test::makeExt4Image(images, QStringLiteral("b.img"), uuid));
    const QString a = first.attach();
    const QString b = second.attach();

    auto* volume = addVolume(uuid);
    Root* folder = addPathInside(volume, QStringLiteral("/"));
    EXPECT_FALSE(volume->open());
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kVolumeUUIDNotUnique);
    EXPECT_EQ(event.details, (QVariantMap{{QStringLiteral("Volume UUID"), uuid.toUpper()},
                                          {QStringLiteral("Root"), 0u}}));
    EXPECT_EQ(volume->localFSPath(), QString());
    EXPECT_EQ(folder->localFSPath(), QString());
    EXPECT_TRUE(volumes::mountPathForDeviceIdentifier(a).isEmpty());
    EXPECT_TRUE(volumes::mountPathForDeviceIdentifier(b).isEmpty());
    // A failed open must clear its status text too. For an empty list value() returns an empty
    // string, so this also holds when no text was shown.
    EXPECT_EQ(statusTexts.value(statusTexts.size() - 1), QString());
}

TEST_F(VolumeRootTest, AVolumeThatIsNowhereOrUndefinedIsReported) {
    auto* absent = addVolume(test::freshFileSystemUuid());
    EXPECT_FALSE(absent->open());
    EXPECT_EQ(onlyEvent().code, event::kCouldntFindDisk);
    EXPECT_EQ(onlyEvent().details,
              (QVariantMap{{QStringLiteral("Volume UUID"), absent->volumeUUID()},
                           {QStringLiteral("Root"), 0u}}));

    // Cleared so that the next onlyEvent() concerns the second volume alone.
    runLog->events.clear();
    auto* undefined = addVolume(QString());
    EXPECT_FALSE(undefined->open());
    EXPECT_EQ(onlyEvent().code, event::kBaseImproperlyConfigured);
    // The detail is the root's position, counted from 0, and this is the second root added. A
    // volume with neither UUID nor last seen path is reported as badly configured, not as a disk
    // that is missing.
    EXPECT_EQ(onlyEvent().details, (QVariantMap{{QStringLiteral("Root"), 1u}}));

    // Closing a root that never opened has nothing to do.
    EXPECT_TRUE(undefined->close());
}
