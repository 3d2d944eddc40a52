#pragma once

#include <QtGlobal>

#include <optional>

namespace vorn::monitor {

// What a monitor-data node records about its own path (its "event").
enum MonitorEvent : quint16 {
    kNoEvent = 0, // nothing at this path itself: the node only leads to changes below it
    kCreated = 1,
    kDeleted = 2,
    kModified = 3,
};

// A new change (created, deleted or modified) at a node that has recorded `recorded`: the
// node's new event, or nothing when the node is to go (created and then deleted again: no
// trace is left of something the last run never saw). A change that follows "modified" or
// "deleted" never becomes "created": the path existed before, and a later deletion must
// still be seen.
std::optional<quint16> mergedEvent(quint16 recorded, quint16 change);

// The event of a node after the node at the same path of an older tree (`theirs`, whose
// changes came first) is folded into this newer one (`mine`). Nothing is dropped here, so a
// deletion can't be lost: where the newer tree says "created" after an older "deleted" or
// "modified", the path existed before and counts as modified.
quint16 foldedEvent(quint16 mine, quint16 theirs);

// One chance in `n` (a power of two), for the occasional saves of long folds.
bool oneChanceIn(unsigned n);

} // namespace vorn::monitor
