/*
 * Makes short labels that tell a list of root paths apart. The paths come from a script, the
 * volume facts from disk or from the paths alone, and uniqueLabelsForPaths joins them with four
 * formats. It first settles list roots and whole volumes, then groups the remaining paths by
 * display name and lets labelGroup find what sets a group's members apart. Paths, facts and labels
 * are matched by index throughout, so their order and length must agree.
 */
#include "app/roots/RootLabels.h"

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

// These are indexes into the list that rootLabelFormats returns, so the two orders must stay the
// same.
enum Format { kWholeVolume = 0, kSingleName = 1, kOnVolume = 2, kWithinFolder = 3 };

bool allDifferent(const QStringList& texts) {
    return QSet<QString>(texts.begin(), texts.end()).size() == texts.size();
}

// Gives "/a" for "/a/b" and "/" for "/a"; "/" itself and a text without a slash have no parent and
// give an empty string, which ends the search in labelGroup.
QString parentPath(const QString& path) {
    if (path == QLatin1String("/")) return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// What labelling knows of each path: its volume's name, whether it is that volume's top
// folder, and the name of the volume at "/", which a folder's parents may reach.
struct Labelling {
    // These are references, so a Labelling must not outlive the lists and facts it was made from.
    const QStringList& paths;
    const QStringList& formats;
    const RootVolumeFacts& facts;

    QString displayName(const QString& path) const {
        if (path == QLatin1String("/")) return facts.rootVolumeName;
        return lastPathComponent(path);
    }
    QString volumeNameOf(qsizetype index) const { return facts.volumeNames.value(index); }
};

// Labels a group of paths that share a display name.
void labelGroup(const Labelling& in, const QList<qsizetype>& group, QStringList& labels) {
    const QStringList& paths = in.paths;
    const QStringList& formats = in.formats;
    const QString name = in.displayName(paths[group.first()]);
    // The seconds run parallel to the group, while group[k] is the position in the full list of
    // paths and labels.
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
        volumeNames << in.volumeNameOf(index);
    // One shared volume name is enough to fail this test: volumes A, A and B send all three
    // folders on to the comparison of parents.
    if (allDifferent(volumeNames)) return labelAll(kOnVolume, volumeNames);

    QStringList shortened;
    for (qsizetype index : group)
        shortened << paths[index];
    // Climbs one level a round in all paths at once until the parents' names all differ. For
    // /p/lib/src and /q/lib/src the first round gives "lib" twice, the second "p" and "q". Paths
    // get shorter each round, so the loop ends; if one runs out first, as when the same path is
    // listed twice, the labels fall back to the name alone.
    while (true) {
        QStringList parents;
        for (QString& path : shortened) {
            path = parentPath(path);
            if (path.isEmpty()) return labelAll(kSingleName, {});
            parents << in.displayName(path);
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

RootVolumeFacts lookAtRootVolumes(const QStringList& paths) {
    RootVolumeFacts facts;
    facts.rootVolumeName = volumes::volumeNameForMountPath(QStringLiteral("/"));
    for (const QString& path : paths) {
        if (path == kItemizedRootMarker) {
            // Filler entries keep the lists in step with the paths; the marker is labelled without
            // reading them.
            facts.wholeVolume << false;
            facts.volumeNames << QString();
            continue;
        }
        const QString mountPath = volumes::mountPathForPath(path);
        facts.wholeVolume << (path == QLatin1String("/") || mountPath == path);
        // A path that isn't there is named as the volume code names a volume it can't find.
        facts.volumeNames << volumes::volumeNameForMountPath(mountPath.isEmpty() ? path
                                                                                 : mountPath);
    }
    return facts;
}

RootVolumeFacts rootVolumesFromPathsAlone(const QStringList& paths) {
    RootVolumeFacts facts;
    facts.rootVolumeName = QStringLiteral("/");
    for (const QString& path : paths) {
        facts.wholeVolume << (path == QLatin1String("/"));
        // One name for all paths makes the volume test in labelGroup fail for a group of two or
        // more, which leads on to the parents.
        facts.volumeNames << QStringLiteral("/");
    }
    return facts;
}

QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats) {
    return uniqueLabelsForPaths(paths, formats, lookAtRootVolumes(paths));
}

QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats,
                                 const RootVolumeFacts& facts) {
    // The formats are indexed directly, so their number is checked here; a missing wholeVolume
    // entry reads as false.
    if (formats.size() != 4 || facts.volumeNames.size() != paths.size()) return {};
    const Labelling in{paths, formats, facts};
    QStringList labels(paths.size());
    QList<bool> done(paths.size(), false);
    // Settled before any grouping, so a volume called "src" doesn't make a lone folder "src" need
    // a longer label.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths[i] == kItemizedRootMarker) {
            labels[i] = localizedString("Source");
            done[i] = true;
        } else if (facts.wholeVolume.value(i)) {
            labels[i] = fillObjectFormat(formats[kWholeVolume], {in.volumeNameOf(i)});
            done[i] = true;
        }
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (done[i]) continue;
        const QString name = in.displayName(paths[i]);
        // Collects the later paths with the same display name; marking them done keeps the outer
        // loop from labelling them again.
        QList<qsizetype> group{i};
        for (qsizetype j = i + 1; j < paths.size(); ++j)
            if (!done[j] && in.displayName(paths[j]) == name) group << j;
        for (qsizetype index : group)
            done[index] = true;
        labelGroup(in, group, labels);
    }
    return labels;
}

QStringList rootPathsToLabel(const model::Script* script) {
    // A null script and one of another kind both end here with an empty list.
    const auto* runScript = dynamic_cast<const model::RunScript*>(script);
    if (!runScript) return {};
    QStringList paths;
    for (const model::Root* root : runScript->rootsArray())
        paths << (dynamic_cast<const model::ItemizedRoot*>(root) ? kItemizedRootMarker
                                                                 : root->completePath());
    return paths;
}

QStringList uniqueLabelsForPreviewItem(const model::Script* script, bool shortForm) {
    return uniqueLabelsForPaths(rootPathsToLabel(script), rootLabelFormats(shortForm));
}

} // namespace vorn::app
