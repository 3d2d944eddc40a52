#pragma once

#include "core/fs/FileTime.h"

#include <QStringList>

namespace vorn::engine {

class ConcreteItem;
class Item;

// How one root's object of an item compares with what the scan saw of it.
enum class SeenByScan {
    Same,     // the same object, unchanged
    Changed,  // another object now, or the same with other content, size, dates or status
    Vanished, // nothing stands under the name any more
};

// Compares an object with the scan's first snapshot of it: identity (device, inode), kind,
// size, modification and status-change times. A root's own folder is only asked whether it is
// the same folder.
SeenByScan compareWithScan(const ConcreteItem& object);

// Whether anything below a folder changed since `since`: every object is looked at (never
// through a link, never into another file system), and one whose status-change time is not
// before `since` is newer than the scan; a new or renamed object deep inside changes no date
// of the folder itself. A folder that can't be read counts as changed.
bool changedBelowSince(const ConcreteItem& folder, fs::FileTime since);

// Which of an item's objects are no longer as the scan saw them, by full path: on every root,
// an object that changed, and a name that was free at the scan and is taken now. A folder is
// compared by identity only (its dates move with what it holds); with `wholeFolders`, a folder
// on a root other than `sourceRoot` (one that is about to go) is compared whole, with everything
// inside it. Objects that vanished are listed apart, as a deletion treats them differently from
// a copy.
struct ScanDifferences {
    QStringList changed;
    QStringList vanished;
    bool none() const { return changed.isEmpty() && vanished.isEmpty(); }
};
ScanDifferences differencesSinceScan(const Item& item, int sourceRoot, bool wholeFolders,
                                     fs::FileTime since);

} // namespace vorn::engine
