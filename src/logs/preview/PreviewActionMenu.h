#pragma once

#include "core/ipc/PreviewChildSummary.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QMenu;

namespace vorn::model {
class Script;
}

namespace vorn::logs {

// The tag of an entry of a preview item's action menu: the action the entry sets, or for a copy
// 100 minus the index of the root copied from (100 the first root, 99 the second...).
namespace previewMenuTag {
inline constexpr int kCopyFromFirstRoot = 100;
inline constexpr int kNothing = 0, kExcluded = 1, kDelete = 2, kCopy = 3, kConflict = 4,
                     kError = 5, kDirectory = 6;
inline constexpr int forCopyFrom(int root) { return kCopyFromFirstRoot - root; }
// Tags below 11 are actions; any other sets Copy.
inline constexpr bool isCopy(int tag) { return tag >= 11; }
inline constexpr qint32 actionOf(int tag) { return isCopy(tag) ? kCopy : tag; }
inline constexpr quint8 rootOf(int tag) { return quint8(kCopyFromFirstRoot - tag); }
// The tag of an item's current choice: the root it copies from for a copy, else its action.
inline constexpr int ofChoice(qint32 action, quint8 masterCopyIdx) {
    return action == kCopy ? forCopyFrom(masterCopyIdx) : action;
}
} // namespace previewMenuTag

struct PreviewMenuEntry {
    QString title;
    QString imageName; // a named image (app/NamedImages.h); empty for none
    int tag = 0;
    bool enabled = true;
};

// The choices a preview item offers, and the one it stands at.
struct PreviewMenu {
    QList<PreviewMenuEntry> entries;
    int selectedTag = 0;

    const PreviewMenuEntry* entryWithTag(int tag) const;
};

// The choice of copying an item from a root, named by the root's short label: the preview's
// menu offers it and the log names a copy made that way with it.
QString copyFromTitle(const QString& rootLabel);

// The menu of an item as its row knows it (its action, winning root and the roots it exists
// on), for the local run script of its preview: Do Nothing; Copy from each of the script's
// roots, labelled apart, offered only from roots that hold the item; Delete; and Directory,
// Excluded and Conflict only while they apply. keepDirectory and keepConflict keep Directory or
// Conflict offered for an item the user changed from one. No engine is asked.
PreviewMenu previewActionMenu(const ipc::PreviewChildSummary& item, const model::Script* runScript,
                              bool keepDirectory, bool keepConflict);

// Empties the menu and fills it with the entries, each action's data its tag; entries are
// enabled as given, never by the menu itself. Answers the tag to select.
int fillPreviewActionMenu(QMenu& menu, const PreviewMenu& entries);

} // namespace vorn::logs
