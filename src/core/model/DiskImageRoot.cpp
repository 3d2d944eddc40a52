/*
 * Opens the volume held by a disk image. The containing root supplies the image file's path, the
 * attached images are searched for it, and the one mount point found or made goes to
 * finishOpeningAt. The should-unmount flag records whether this open did the attaching. Failures
 * leave through reportRunProblem, whose result becomes the result of open.
 */
#include "core/model/DiskImageRoot.h"

#include "core/codes/EventCodes.h"
#include "core/model/RootPassword.h"
#include "core/util/LocalizedString.h"
#include "core/volumes/DiskImages.h"
#include "core/volumes/VolumeErrors.h"

#include <QCoreApplication>

namespace vorn::model {

std::optional<QString> DiskImageRoot::password() const {
    return storedRootPassword(*this);
}

void DiskImageRoot::setPassword(const std::optional<QString>& password) {
    storeRootPassword(*this, password);
}

bool DiskImageRoot::open() {
    // Reset before the first early return, so that a failed open, or an image found already
    // mounted, keeps no unmount request from an earlier open. Only a successful attach sets it
    // again.
    setShouldUnmountVolumeWhenDone(false);
    const Root* container = containedByRoot();
    if (!container)
        return reportRunProblem(event::kInternalError, std::nullopt,
                                {{rootDetail::kInternalErrorID,
                                  QStringLiteral("CC665066-E527-4E73-9801-F47C2B1407ED")}});
    const QString imagePath = container->localFSPath();
    if (imagePath.isEmpty())
        return reportRunProblem(event::kInternalError, std::nullopt,
                                {{rootDetail::kInternalErrorID,
                                  QStringLiteral("98F01BAC-079E-4A00-B7B8-890FDE50DF33")}});

    showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Checking whether %@ is already mounted"));
    // The search below compares whole strings, so the path is standardized for it. Attaching and
    // error details keep the path as the containing root gives it.
    const QString image = volumes::standardizedImagePath(imagePath);
    const QMap<QString, QString> attached = volumes::dmgFilePathsForMountPaths();
    // The map runs from mount path to image file, so this reverse lookup collects the places where
    // the image is mounted: none, one or several, each with its own branch.
    const QStringList mountPoints = attached.keys(image);

    QString mountPoint;
    if (mountPoints.size() == 1) {
        mountPoint = mountPoints.first();
    } else if (mountPoints.size() > 1) {
        // Attaching once more would mount the same blocks a third time, and two kernels'
        // views of one file system writing at once destroy it.
        showStatus(QString());
        return reportRunProblem(
            event::kCouldntMountDiskImage,
            Error::vorn(volumes::kMountedMoreThanOnce,
                        QStringLiteral("70A8ADD1-15C8-466E-80DE-21B0AD3102B1"),
                        QStringLiteral("%1 is mounted at more than one place").arg(imagePath)),
            {{rootDetail::kPaths, imagePath}});
    } else if (!useAutomount()) {
        // Clears the "Checking" message, which would otherwise stay on display after open has
        // given up.
        showStatus(QString());
        return reportRunProblem(event::kVolumeNotMounted, std::nullopt, withRootDetail());
    } else {
        showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Mounting %@"));
        auto attachedNow = volumes::attachDiskImage(imagePath, password());
        if (!attachedNow) {
            showStatus(QString());
            return reportRunProblem(event::kCouldntMountDiskImage, attachedNow.error(),
                                    {{rootDetail::kPaths, imagePath}});
        }
        setShouldUnmountVolumeWhenDone(true);
        mountPoint = attachedNow->mountPoint();
    }

    return finishOpeningAt(mountPoint);
}

Status DiskImageRoot::takeVolumeDown(const QString& mountPoint, bool) {
    // Detaching takes the image away entirely, so an eject asks for nothing more.
    return volumes::detachDiskImage(mountPoint);
}

} // namespace vorn::model
