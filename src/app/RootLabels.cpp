/*
 * Turns root paths into short labels in two passes: first list roots and whole volumes, then
 * groups of the remaining paths that share a display name. Each group takes the first format that
 * tells its members apart: plain name, name with volume, name with parent folder. Labels are
 * written by index, so they keep the order of the paths.
 */
#include "app/RootLabels.h"

#include "core/model/ItemizedRoot.h"
#include "core/model/RunScript.h"
#include "core/util/LocalizedString.h"
#include "core/util/PathComponents.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeNames.h"

#include <QSet>

#include <optional>

namespace vorn::app {

namespace {

// The values index the format list, so their order must match rootLabelFormats.
enum Format { kWholeVolume = 0, kSingleName = 1, kOnVolume = 2, kWithinFolder = 3 };

QString displayName(const QString& path) {
    if (path == QLatin1String("/")) return volumes::volumeNameForMountPath(path);
    return lastPathComponent(path);
}

// The name of the volume that holds the path; a path that isn't there is named as the volume
// code names a volume it can't find.
QString volumeNameOf(const QString& path) {
    const QString mountPath = volumes::mountPathForPath(path);
    return volumes::volumeNameForMountPath(mountPath.isEmpty() ? path : mountPath);
}

bool isWholeVolume(const QString& path) {
    return path == QLatin1String("/") || volumes::mountPathForPath(path) == path;
}

bool allDifferent(const QStringList& texts) {
    return QSet<QString>(texts.begin(), texts.end()).size() == texts.size();
}

// Gives "/home" for "/home/src" and "/" for "/home". It is empty for "/" itself and for a path
// without a slash, which ends the climb in labelGroup.
QString parentPath(const QString& path) {
    if (path == QLatin1String("/")) return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Labels a group of paths that share a display name.
void labelGroup(const QStringList& paths, const QList<qsizetype>& group, const QStringList& formats,
                QStringList& labels) {
    const QString name = displayName(paths[group.first()]);
    // Fills one format for the whole group; seconds is either empty or parallel to group.
    auto labelAll = [&](Format format, const QStringList& seconds) {
        for (qsizetype k = 0; k < group.size(); ++k) {
            QStringList arguments{name};
            if (!seconds.isEmpty()) arguments << seconds[k];
            labels[group[k]] = fillObjectFormat(formats[format], arguments);
        }
    };
    if (group.size() == 1) return labelAll(kSingleName, {});

    QStringList volumeNames;
    for (qsizetype index : group)
        volumeNames << volumeNameOf(paths[index]);
    // One repeated volume name rejects this format: folders on A, A and B go on to their parent
    // folders.
    if (allDifferent(volumeNames)) return labelAll(kOnVolume, volumeNames);

    QStringList shortened;
    for (qsizetype index : group)
        shortened << paths[index];
    // Climbs one level per round in all paths together until the folder names differ. For
    // "/a/x/src" and "/b/x/src" on one volume the first round gives x and x, the second a and b.
    // Identical paths never differ: they reach "/", whose parent is empty, and take the plain
    // name, which ends the loop.
    while (true) {
        QStringList parents;
        for (QString& path : shortened) {
            path = parentPath(path);
            if (path.isEmpty()) return labelAll(kSingleName, {});
            parents << displayName(path);
        }
        if (allDifferent(parents)) return labelAll(kWithinFolder, parents);
    }
}

} // namespace

QStringList rootLabelFormats(bool shortForm) {
    if (shortForm)
        return {localizedString("%@"), localizedString("%@"), localizedString("%@ (on %@):"),
                localizedString("%@ (within %@):")};
    return {localizedString("On volume %@:"), localizedString("In %@:"),
            localizedString("In %@ (on %@):"), localizedString("In %@ (within %@):")};
}

QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats) {
    if (formats.size() != 4) return {};
    QStringList labels(paths.size());
    QList<bool> done(paths.size(), false);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The marker is no path, so it is caught before any mount lookup.
        if (paths[i] == kItemizedRootMarker) {
            labels[i] = localizedString("Source");
            done[i] = true;
        } else if (isWholeVolume(paths[i])) {
            labels[i] = fillObjectFormat(formats[kWholeVolume], {volumeNameOf(paths[i])});
            done[i] = true;
        }
    }
    // Each earlier path is done by now, so searching from i + 1 finds the whole group.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (done[i]) continue;
        const QString name = displayName(paths[i]);
        QList<qsizetype> group{i};
        for (qsizetype j = i + 1; j < paths.size(); ++j)
            if (!done[j] && displayName(paths[j]) == name) group << j;
        for (qsizetype index : group)
            done[index] = true;
        labelGroup(paths, group, formats, labels);
    }
    return labels;
}

QStringList uniqueLabelsForPreviewItem(const model::Script* script, bool shortForm) {
    const auto* runScript = dynamic_cast<const model::RunScript*>(script);
    if (!runScript) return {};
    QStringList paths;
    for (const model::Root* root : runScript->rootsArray())
        paths << (dynamic_cast<const model::ItemizedRoot*>(root) ? kItemizedRootMarker
                                                                 : root->completePath());
    return uniqueLabelsForPaths(paths, rootLabelFormats(shortForm));
}

} // namespace vorn::app
