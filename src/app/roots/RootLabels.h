#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vorn::model {
class Script;
}

namespace vorn::app {

// Stands for a list root among the paths to label; it is labelled "Source".
inline const QString kItemizedRootMarker = QStringLiteral("***ITEMIZED ROOT***");

// The four label formats, in the user's language: 0 a whole volume (its name), 1 a folder
// whose name is met once (its name), 2 folders of one name on different volumes (name,
// volume), 3 folders of one name on one volume (name, the folder that tells them apart).
// The long forms read as the start of a sentence ("In Projects (on X):").
QStringList rootLabelFormats(bool shortForm);

// What labels need to know of the volumes that hold a list of paths, one entry per path in the
// same order, and the name of the volume at "/", which a folder's parents may reach.
struct RootVolumeFacts {
    QList<bool> wholeVolume; // the path is its volume's top folder
    QStringList volumeNames;
    QString rootVolumeName;

    bool operator==(const RootVolumeFacts&) const = default;
};
// Looks at the paths and their volumes on disk: a volume that stopped answering holds the
// caller for as long as it does. Safe on any thread.
RootVolumeFacts lookAtRootVolumes(const QStringList& paths);
// What the paths alone tell, touching nothing: only "/" is a whole volume, and no two volumes
// can be told apart, so folders of one name are told apart by their parents.
RootVolumeFacts rootVolumesFromPathsAlone(const QStringList& paths);

// Short labels that tell the paths apart, one per path in the same order. A path that is its
// volume's top folder is named after the volume; folders of one name are told apart by their
// volumes, else by the nearest parent folders whose names differ. Nothing when the formats are
// not exactly four or the facts are of other paths. Without facts, the paths are looked at.
QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats);
QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats,
                                 const RootVolumeFacts& facts);

// The paths that label a script's roots, in their "order": a list root stands as
// kItemizedRootMarker. Nothing for a script without roots. Reads only the store.
QStringList rootPathsToLabel(const model::Script* script);
// The labels of a script's roots in their "order" (the labels of the roots of the script a
// preview item belongs to), looked at on the spot; nothing for a script without roots. The
// windows ask RootLabelLooks instead, which never waits on a volume.
QStringList uniqueLabelsForPreviewItem(const model::Script* script, bool shortForm);

} // namespace vorn::app
