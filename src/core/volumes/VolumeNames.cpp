/*
 * Finds a name to show for the volume that holds a path. The path is first traced to its mount
 * path, which is then looked up among the mounted volumes for a label or share name; plain path
 * text is the last resort at each stage.
 */
#include "core/volumes/VolumeNames.h"

#include "core/util/Paths.h"
#include "core/volumes/BlockDevices.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/ServerVolumes.h"

#include <QDir>

namespace vorn::volumes {

namespace {
// "/mnt/Backup/" gives "Backup"; "/" has no component and is answered as it is.
QString lastComponent(const QString& path) {
    const QString last = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    return last.isEmpty() ? path : last;
}

QString nameOfVolume(const MountedVolume& volume) {
    if (!volume.deviceIdentifier.isEmpty()) {
        if (const auto probe = probeDevice(volume.deviceIdentifier);
            probe && !probe->label.isEmpty())
            return probe->label;
    }
    const QUrl url = serverURLForVolume(volume);
    if (!url.isLocalFile()) {
        const QString share = url.path().section(u'/', -1, -1, QString::SectionSkipEmpty);
        if (!share.isEmpty()) return share;
    }
    return lastComponent(volume.mountPath);
}

// With "/media" as the mount folder, "/media/Backup/docs" gives "Backup". The added slash in the
// test keeps "/media2/x" from counting as inside.
QString nameFromPathAlone(const QString& path) {
    const QString mountFolder = QDir::cleanPath(paths::volumeMountFolder());
    const QString clean = QDir::cleanPath(path);
    if (clean.startsWith(mountFolder + u'/'))
        return clean.mid(mountFolder.size() + 1).section(u'/', 0, 0);
    return path;
}
} // namespace

QString volumeNameForMountPath(const QString& path) {
    const QString mountPath = mountPathForPath(path);
    if (mountPath.isEmpty()) return nameFromPathAlone(path);
    for (const MountedVolume& volume : mountedVolumes())
        if (volume.mountPath == mountPath) return nameOfVolume(volume);
    // mountPathForPath can answer a mount that mountedVolumes() leaves out, such as a virtual file
    // system; its folder name is used then.
    return lastComponent(mountPath);
}

} // namespace vorn::volumes
