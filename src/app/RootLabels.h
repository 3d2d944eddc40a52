#pragma once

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

// Short labels that tell the paths apart, one per path in the same order. A path that is its
// volume's top folder is named after the volume; folders of one name are told apart by their
// volumes, else by the nearest parent folders whose names differ. Nothing when the formats are
// not exactly four.
QStringList uniqueLabelsForPaths(const QStringList& paths, const QStringList& formats);

// The labels of a script's roots in their "order" (the labels of the roots of the script a
// preview item belongs to); nothing for a script without roots.
QStringList uniqueLabelsForPreviewItem(const model::Script* script, bool shortForm);

} // namespace vorn::app
