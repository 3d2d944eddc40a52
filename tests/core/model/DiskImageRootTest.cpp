/*
 * Runs disk-image roots against real image files, loop devices and mounts, and checks what opening
 * and closing leave on the system and in the run log. Most tests build a chain of three roots and
 * open or close its outermost one, which carries the call inwards to the image and the folder. The
 * rule behind them is ownership: a root takes down the volume it mounted itself and leaves one it
 * found mounted, unless a marker file asks otherwise. Tests that mount for real are skipped unless
 * run as root.
 */
#include "RootFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/PathRoot.h"
#include "core/volumes/DiskImages.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace vorn;
using model::Root;

namespace {

// A disk-image root as the editor makes it: the image file's folder path, the image's volume
// inside it, and the whole volume as the folder synchronised.
class DiskImageRootTest : public test::RootFixture {
protected:
    // Builds the chain from the outside in, each root inside the one before, and replaces the
    // three pointers, so a test may call it again for another image. Nothing is opened here, and
    // the image file need not exist yet.
    void makeChain(const QString& imagePath) {
        imageFile = addRoot<model::PathRoot>("PathRoot");
        imageFile->setPath(imagePath);
        image = addInside<model::DiskImageRoot>(imageFile, "DiskImageRoot");
        image->setValue(u"volumeName", QStringLiteral("Archive"));
        folder = addPathInside(image, QStringLiteral("/"));
    }
    // A fresh file system UUID keeps the images of different tests apart, while the label
    // "Archive" matches the volume name that makeChain gives the root.
    QString makeImage(const QString& name) {
        return test::makeExt4Image(images, name, test::freshFileSystemUuid(),
                                   QStringLiteral("Archive"));
    }

    test::TempDir images;
    model::PathRoot* imageFile = nullptr;
    model::DiskImageRoot* image = nullptr;
    Root* folder = nullptr;
};

} // namespace

TEST_F(DiskImageRootTest, ImageIsAttachedMountedUsedAndDetached) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard guard(makeImage(QStringLiteral("Archive.img")));
    makeChain(guard.imagePath());

    // Opening the outermost root opens the whole chain. On failure value(0) prints the first
    // logged code, or 0 if nothing was logged.
    ASSERT_TRUE(imageFile->open()) << loggedCodes().value(0);
    // Copied now because closing empties localFSPath(), and the path is needed afterwards to check
    // that the folder has gone.
    const QString mountPoint = image->localFSPath();
    EXPECT_TRUE(image->shouldUnmountVolumeWhenDone());
    EXPECT_EQ(guard.loopDevices().size(), 1);
    EXPECT_EQ(volumes::dmgFilePathsForMountPaths().value(mountPoint), guard.imagePath());
    EXPECT_EQ(folder->localFSPath(), mountPoint);
    // The final empty text clears the status once the mount is done.
    EXPECT_EQ(statusTexts,
              (QStringList{QStringLiteral("Checking whether Archive is already mounted"),
                           QStringLiteral("Mounting Archive"), QString()}));
    QFile file(folder->localFSPath() + QStringLiteral("/letter.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("written"), 7);
    // A file still open on the volume would keep it busy and make the unmount below fail.
    file.close();

    ASSERT_TRUE(imageFile->close());
    EXPECT_TRUE(guard.loopDevices().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
    EXPECT_EQ(image->localFSPath(), QString());
    EXPECT_EQ(imageFile->localFSPath(), QString());
    EXPECT_TRUE(runLog->events.isEmpty());

    // Attaching the image afresh shows that the data reached the image file itself before the root
    // detached it.
    auto again = volumes::attachDiskImage(guard.imagePath());
    ASSERT_TRUE(again.ok());
    QFile back(again->mountPoint() + QStringLiteral("/letter.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("written"));
}

TEST_F(DiskImageRootTest, AnImageAttachedBeforeTheRunIsUsedAndStaysUnlessAMarkerAsks) {
    VORN_SKIP_UNLESS_ROOT();
    // The flag also names the image, giving Attached0.img and Attached1.img, so the second pass
    // does not meet the first one's volume, which stays mounted.
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        test::ImageGuard guard(makeImage(QStringLiteral("Attached%1.img").arg(marker)));
        // Attached before the chain is opened, so the root finds the volume already there and does
        // not count it as its own.
        auto attached = volumes::attachDiskImage(guard.imagePath());
        ASSERT_TRUE(attached.ok());
        makeChain(guard.imagePath());

        ASSERT_TRUE(imageFile->open());
        EXPECT_EQ(image->localFSPath(), attached->mountPoint());
        EXPECT_FALSE(image->shouldUnmountVolumeWhenDone());
        // The marker is written after opening, so it has to be looked for at closing time. The
        // temporary QFile closes at the end of the statement and does not hold the volume.
        if (marker)
            QFile(attached->mountPoint() + QStringLiteral("/.vornunmountme"))
                .open(QIODevice::WriteOnly);
        ASSERT_TRUE(imageFile->close());
        // Without the marker one loop device and the mount remain; with it both are gone, although
        // the root did not mount the volume.
        EXPECT_EQ(guard.loopDevices().size(), marker ? 0 : 1);
        EXPECT_EQ(volumes::isMountPoint(attached->mountPoint()), !marker);
        EXPECT_TRUE(runLog->events.isEmpty());
    }
}

TEST_F(DiskImageRootTest, AFailedDetachIsReportedWithTheProcessThatHeldIt) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard guard(makeImage(QStringLiteral("Busy.img")));
    makeChain(guard.imagePath());
    ASSERT_TRUE(imageFile->open());
    const QString mountPoint = image->localFSPath();

    QProcess user;
    // A working directory on the volume is enough to keep it busy, with no file open. The
    // program's name, sleep, is what the event must report.
    user.setWorkingDirectory(mountPoint);
    user.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(user.waitForStarted());
    const bool closed = imageFile->close();
    // Killing is asynchronous, so the wait is needed to be sure the volume is free before the
    // second close.
    user.kill();
    user.waitForFinished();

    EXPECT_FALSE(closed);
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kCouldntUnmountVolume);
    EXPECT_EQ(event.details,
              (QVariantMap{{QStringLiteral("Paths"), mountPoint},
                           {QStringLiteral("Process Name"), QStringLiteral("sleep")}}));
    EXPECT_TRUE(event.error.has_value());
    // A failed detach leaves the root's state as it was, with the loop device attached and the
    // path still known, so that close() can be tried again.
    EXPECT_EQ(guard.loopDevices().size(), 1);
    EXPECT_EQ(image->localFSPath(), mountPoint);

    // Once the volume is free, closing again takes it down.
    ASSERT_TRUE(imageFile->close());
    EXPECT_TRUE(guard.loopDevices().isEmpty());
}

TEST_F(DiskImageRootTest, AnImageMountedTwiceIsNotAttachedAThirdTime) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard guard(makeImage(QStringLiteral("Twice.img")));
    const QString first = dir.makeFolder(QStringLiteral("first"));
    const QString second = dir.makeFolder(QStringLiteral("second"));
    test::MountPointGuard firstGuard(first);
    test::MountPointGuard secondGuard(second);
    for (const QString& mountPoint : {first, second}) {
        // losetup prints the device it picked followed by a newline, hence the trimming. Both the
        // devices and the mounts are read-only because two writable mounts of one ext4 file system
        // would damage it.
        const QString loop =
            QString::fromLocal8Bit(
                test::runSetupTool(QStringLiteral("losetup"),
                                   {QStringLiteral("--find"), QStringLiteral("--show"),
                                    QStringLiteral("--read-only"), guard.imagePath()}))
                .trimmed();
        test::runSetupTool(QStringLiteral("mount"),
                           {QStringLiteral("-o"), QStringLiteral("ro"), loop, mountPoint});
    }
    makeChain(guard.imagePath());

    EXPECT_FALSE(imageFile->open());
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kCouldntMountDiskImage);
    EXPECT_EQ(event.details, (QVariantMap{{QStringLiteral("Paths"), guard.imagePath()}}));
    ASSERT_TRUE(event.error.has_value());
    // The event code is the same as for any failed image mount; the error code tells this case
    // apart. Two loop devices, not three, show that no further attach was left behind.
    EXPECT_EQ(event.error->code(), volumes::kMountedMoreThanOnce);
    EXPECT_EQ(guard.loopDevices().size(), 2);
    EXPECT_EQ(image->localFSPath(), QString());
}

TEST_F(DiskImageRootTest, AnImageThatCannotBeMountedOrMayNotBeIsReported) {
    // Four MiB of zero bytes hold no file system, so mounting fails with or without root rights
    // and the test needs no skip.
    const QString blank =
        images.writeFile(QStringLiteral("blank.img"), QByteArray(4 * 1024 * 1024, '\0'));
    test::ImageGuard guard(blank);
    makeChain(blank);
    EXPECT_FALSE(imageFile->open());
    const test::LoggedEvent failed = onlyEvent();
    EXPECT_EQ(failed.code, event::kCouldntMountDiskImage);
    EXPECT_EQ(failed.details, (QVariantMap{{QStringLiteral("Paths"), blank}}));
    EXPECT_TRUE(failed.error.has_value());
    EXPECT_TRUE(guard.loopDevices().isEmpty());
    EXPECT_EQ(statusTexts.value(statusTexts.size() - 1), QString());
    // Closing after the failed open must succeed, and it puts the chain back so that it can be
    // opened a second time.
    ASSERT_TRUE(imageFile->close());

    runLog->events.clear();
    // With automounting off the root may not try the image at all, so the event is a different one
    // and names the root by its index, 0, instead of a path.
    image->setValue(u"useAutomount", false);
    EXPECT_FALSE(imageFile->open());
    EXPECT_EQ(onlyEvent().code, event::kVolumeNotMounted);
    EXPECT_EQ(onlyEvent().details, (QVariantMap{{QStringLiteral("Root"), 0u}}));
}

TEST_F(DiskImageRootTest, AnImageRootOutsideAnImageChainIsAnInternalError) {
    auto* loose = addRoot<model::DiskImageRoot>("DiskImageRoot");
    // With no container there is no image path to work from. The two cases in this test share an
    // event code, so the ID in the details shows which check was hit.
    EXPECT_FALSE(loose->open());
    EXPECT_EQ(onlyEvent().code, event::kInternalError);
    EXPECT_EQ(onlyEvent().details,
              (QVariantMap{{QStringLiteral("Internal Error ID"),
                            QStringLiteral("CC665066-E527-4E73-9801-F47C2B1407ED")}}));

    runLog->events.clear();
    makeChain(images.filePath(QStringLiteral("never-opened.img")));
    EXPECT_FALSE(image->open()); // its container is not open
    EXPECT_EQ(onlyEvent().details,
              (QVariantMap{{QStringLiteral("Internal Error ID"),
                            QStringLiteral("98F01BAC-079E-4A00-B7B8-890FDE50DF33")}}));
}

TEST_F(DiskImageRootTest, AnEncryptedImageIsOpenedWithTheStoredPassword) {
    VORN_SKIP_UNLESS_ROOT();
    // Passing folders makes findExecutable search those instead of PATH, which may leave out the
    // sbin folders.
    if (QStandardPaths::findExecutable(QStringLiteral("cryptsetup"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        GTEST_SKIP() << "cryptsetup is not installed";
    const QString path = test::makeLuksImage(images, QStringLiteral("Secret.img"), "pass word");
    test::ImageGuard guard(path);
    makeChain(path);
    image->setPassword(QStringLiteral("pass word"));

    // The stand-in refuses the key as a wrong one would be refused.
    test::TempDir tools;
    test::ToolStandIns standIns;
    standIns.record(tools, QStringLiteral("cryptsetup"), "exit 2\n");
    EXPECT_FALSE(imageFile->open());
    // The password must arrive on standard input byte for byte, with its space kept and no newline
    // added.
    EXPECT_EQ(standIns.recordedInput(tools, QStringLiteral("cryptsetup")), QByteArray("pass word"));
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kCouldntMountDiskImage);
    EXPECT_EQ(event.details, (QVariantMap{{QStringLiteral("Paths"), path}}));
    // The refused key must not leave the image attached.
    EXPECT_TRUE(guard.loopDevices().isEmpty());
    EXPECT_EQ(image->localFSPath(), QString());
}
