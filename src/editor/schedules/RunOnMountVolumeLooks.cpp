/*
 * Tells where a volume is mounted and what it is called, from a finished look when there is one.
 * volume() asks looks_ under the pair of paths and otherwise answers from the last seen path and
 * the kept name. The disk is read by lookAtRunOnMountVolume(), the look used unless another is
 * given, and volumesSeen goes out from the callback handed to looks_.
 */
#include "editor/schedules/RunOnMountVolumeLooks.h"

#include "core/model/VolumeRoot.h"
#include "core/util/PathComponents.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeNames.h"

namespace vorn::editor {

namespace {
RunOnMountVolume lookAtPaths(const QStringList& paths) {
    // value() gives an empty string past the end, so a short list counts as missing paths.
    return lookAtRunOnMountVolume(paths.value(0), paths.value(1));
}
} // namespace

RunOnMountVolume lookAtRunOnMountVolume(const QString& completePath,
                                        const QString& lastSeenFSPath) {
    QString path = completePath.isEmpty() ? QString() : volumes::mountPathForPath(completePath);
    // Reached both without a complete path and when no mount path was found for it.
    if (path.isEmpty()) path = lastSeenFSPath;
    if (path.isEmpty()) return {};
    return {path, volumes::volumeNameForMountPath(path)};
}

RunOnMountVolumeLooks& RunOnMountVolumeLooks::shared() {
    static auto* looks = new RunOnMountVolumeLooks; // left to the end: a hung look may hold it
    return *looks;
}

RunOnMountVolumeLooks::RunOnMountVolumeLooks(Look look, QObject* parent)
    : QObject(parent), looks_(look ? std::move(look) : Look(&lookAtPaths), this,
                              [this](const QStringList&) { emit volumesSeen(); }, kFreshMs) {}

RunOnMountVolumeLooks::~RunOnMountVolumeLooks() = default;

RunOnMountVolume RunOnMountVolumeLooks::volume(const model::VolumeRoot& root) {
    return volume(root.completePath(), root.lastSeenFSPath(), root.volumeName());
}

RunOnMountVolume RunOnMountVolumeLooks::volume(const QString& completePath,
                                               const QString& lastSeenFSPath,
                                               const QString& keptName) {
    // The order of the key, complete path first, is the one lookAtPaths() unpacks.
    if (const std::optional<RunOnMountVolume> seen = looks_.answer({completePath, lastSeenFSPath}))
        return *seen;
    if (lastSeenFSPath.isEmpty()) return {};
    return {lastSeenFSPath, keptName.isEmpty() ? lastPathComponent(lastSeenFSPath) : keptName};
}

void RunOnMountVolumeLooks::setLook(Look look) {
    looks_.setLook(look ? std::move(look) : Look(&lookAtPaths));
}

} // namespace vorn::editor
