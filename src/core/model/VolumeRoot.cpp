/*
 * Finds a volume, mounts it when needed, opens the roots contained in it and takes the volume down
 * again at the close. open settles the mount path by UUID or by the last seen path, and
 * finishOpeningAt checks that path before the contained roots open. localFSPath and
 * shouldUnmountVolumeWhenDone carry the outcome to closeCleanup, so that has to come after open.
 * The descriptive methods hand the question on to a grandchild root when there is one.
 */
#include "core/model/VolumeRoot.h"

#include "core/codes/EventCodes.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/PathComponents.h"
#include "core/volumes/LocalMounting.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeNames.h"
#include "core/volumes/VolumeUUID.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

namespace vorn::model {

namespace {
bool isEmptyOrSlash(const QString& text) {
    return text.isEmpty() || text == QLatin1String("/");
}
} // namespace

bool VolumeRoot::somethingExistsAt(const QString& path) {
    struct stat st;
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}

Root* VolumeRoot::grandchildRoot() const {
    const Root* child = anyContainedRoot();
    return child ? child->anyContainedRoot() : nullptr;
}

QString VolumeRoot::stringValue() const {
    const Root* child = anyContainedRoot();
    if (!child) return volumeName();
    if (const Root* grandchild = child->anyContainedRoot()) return grandchild->stringValue();
    // The folder "Photos" on the volume "Backup" gives "Photos on Backup"; an empty folder or "/"
    // means the whole volume and gives just "Backup".
    const QString folder = child->stringValue();
    if (isEmptyOrSlash(folder)) return volumeName();
    return localizedObjectFormat(QT_TRANSLATE_NOOP("Localizable", "%@ on %@"),
                                 {folder, volumeName()});
}

// Built on the last seen path, not on localFSPath, so it doesn't depend on an open having found
// the volume.
QString VolumeRoot::completePath() const {
    const Root* child = anyContainedRoot();
    if (!child) return lastSeenFSPath();
    if (const Root* grandchild = child->anyContainedRoot()) return grandchild->completePath();
    const QString inside = child->completePath();
    if (isEmptyOrSlash(inside)) return lastSeenFSPath();
    return appendingPathComponent(lastSeenFSPath(), inside);
}

bool VolumeRoot::runOnMountActive() const {
    if (const Root* grandchild = grandchildRoot()) return grandchild->runOnMountActive();
    return autorunOnMount();
}

void VolumeRoot::setRunOnMountActive(bool active) {
    // Writes to the same root that runOnMountActive reads from; otherwise a nested volume would
    // not show the value just set.
    if (Root* grandchild = grandchildRoot()) return grandchild->setRunOnMountActive(active);
    setValue(u"autorunOnMount", active);
}

QString VolumeRoot::runOnMountString() const {
    if (const Root* grandchild = grandchildRoot()) return grandchild->runOnMountString();
    return lastSeenFSPath();
}

void VolumeRoot::showVolumeStatus(const char* format) const {
    if (const QString name = volumeName(); !name.isEmpty())
        showStatus(localizedObjectFormat(format, {name}));
}

void VolumeRoot::refreshVolumeName() {
    const QString name = volumes::volumeNameForMountPath(localFSPath());
    // An empty answer keeps the stored name, and an unchanged name is not written again.
    if (!name.isEmpty() && name != volumeName()) setValue(u"volumeName", name);
}

bool VolumeRoot::open() {
    // Cleared first, so that a flag left by an earlier open can't make this one's close unmount a
    // volume that was already mounted.
    setShouldUnmountVolumeWhenDone(false);
    const QString uuid = volumeUUID();
    if (uuid.isEmpty() && lastSeenFSPath().isEmpty())
        return reportRunProblem(event::kBaseImproperlyConfigured, std::nullopt, withRootDetail());

    showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Checking whether %@ is already mounted"));
    if (!uuid.isEmpty()) {
        bool duplicates = false;
        const QString device =
            volumes::deviceIdentifierForVolumeUUIDFindingDuplicates(uuid, &duplicates);
        // With two volumes of the same UUID there is no telling which one is meant, so the run
        // stops before anything is mounted.
        if (!device.isEmpty() && duplicates) {
            showStatus(QString());
            return reportRunProblem(event::kVolumeUUIDNotUnique, std::nullopt,
                                    withRootDetail({{rootDetail::kVolumeUUID, uuid}}));
        }
        if (!device.isEmpty()) {
            // openWithDeviceID has already reported its failure; on success it has set
            // localFSPath.
            if (!openWithDeviceID(device)) return false;
        } else {
            // No block device: a server or session volume that carries the UUID as a substitute.
            const QString mountPath = volumes::findVolumeMountPathWithUUID(uuid);
            if (mountPath.isEmpty()) {
                showStatus(QString());
                return reportRunProblem(event::kCouldntFindDisk, std::nullopt,
                                        withRootDetail({{rootDetail::kVolumeUUID, uuid}}));
            }
            setLocalFSPath(mountPath);
        }
    } else {
        // An unmounted mount point is an empty folder: taking it for the volume would make a
        // run see every file of the volume as deleted.
        const QString lastSeen = lastSeenFSPath();
        if (!volumes::isMountPoint(lastSeen)) {
            showStatus(QString());
            return reportRunProblem(event::kCouldntFindDisk, std::nullopt,
                                    withRootDetail({{rootDetail::kPath, lastSeen}}));
        }
        setLocalFSPath(lastSeen);
    }

    return finishOpeningAt(localFSPath());
}

bool VolumeRoot::finishOpeningAt(const QString& mountPath) {
    setLocalFSPath(mountPath);
    // A mount path alone is not enough: something must exist there before the name is refreshed
    // and the contained roots are opened.
    if (somethingExistsAt(mountPath)) {
        refreshVolumeName();
        showStatus(QString());
        return openChildren();
    }
    if (shouldUnmountVolumeWhenDone()) {
        // Only an unmount, never an eject, since the markers can't be read here. A failure is just
        // logged, because the path that couldn't be reached is the problem to report.
        if (Status gone = takeVolumeDown(mountPath, false); !gone)
            logMessage(gone.error().toString());
        setShouldUnmountVolumeWhenDone(false);
    }
    // Without a path, a closeCleanup that follows returns at once and doesn't try to take the
    // volume down.
    setLocalFSPath(QString());
    showStatus(QString());
    return reportRunProblem(event::kCouldntAccessItem, std::nullopt,
                            {{rootDetail::kPaths, mountPath}});
}

bool VolumeRoot::openWithDeviceID(const QString& deviceIdentifier) {
    // A volume that is already mounted leaves the flag false, so the close lets it stay unless a
    // marker file asks otherwise.
    QString mountPath = volumes::mountPathForDeviceIdentifier(deviceIdentifier);
    if (mountPath.isEmpty()) {
        showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Mounting %@"));
        auto mounted = volumes::mountDevice(deviceIdentifier);
        if (!mounted) {
            showStatus(QString());
            return reportRunProblem(event::kCouldntMountLocalDisk, mounted.error(),
                                    withRootDetail({{rootDetail::kVolumeUUID, volumeUUID()}}));
        }
        setShouldUnmountVolumeWhenDone(true);
        mountPath = *mounted;
    }
    setLocalFSPath(mountPath);
    return true;
}

bool VolumeRoot::volumeShouldGoWhenDone(bool* eject) const {
    // *eject is written before the result is worked out, so it holds for every outcome. The eject
    // marker also decides how a volume mounted by this open goes: it is ejected, not just
    // unmounted.
    const QString top = localFSPath();
    *eject = somethingExistsAt(appendingPathComponent(top, kEjectMarkerName));
    return shouldUnmountVolumeWhenDone() || *eject ||
           somethingExistsAt(appendingPathComponent(top, kUnmountMarkerName));
}

bool VolumeRoot::closeCleanup() {
    const QString mountPath = localFSPath();
    // No path means that no volume was opened, or that the open failed and cleared it; there is
    // nothing to undo.
    if (mountPath.isEmpty()) return true;
    bool eject = false;
    if (!volumeShouldGoWhenDone(&eject)) return true;

    showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Unmounting %@"));
    const Status gone = takeVolumeDown(mountPath, eject);
    showStatus(QString());
    if (gone) {
        // Cleared only on success. After a failure the flag and the path stay, so another
        // closeCleanup tries again.
        setShouldUnmountVolumeWhenDone(false);
        return true;
    }
    return reportUnmountFailure(mountPath, gone.error());
}

Status VolumeRoot::takeVolumeDown(const QString& mountPath, bool eject) {
    return eject ? volumes::ejectVolume(mountPath) : volumes::unmountVolume(mountPath);
}

bool VolumeRoot::reportUnmountFailure(const QString& mountPath, const Error& error) const {
    QVariantMap details{{rootDetail::kPaths, mountPath}};
    // The process name travels in the error's user info; it is added only when present, so the
    // report never carries an empty name.
    const QString process = error.userInfo().value(rootDetail::kProcessName).toString();
    if (!process.isEmpty()) details.insert(rootDetail::kProcessName, process);
    return reportRunProblem(event::kCouldntUnmountVolume, error, details);
}

} // namespace vorn::model
