#pragma once

#include <QList>

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The list with the objects on `rows` taken out and put back as one block, in their order, where
// row `target` stood (target may be the list's length: the block goes last). Rows outside the
// list are left out of the block.
QList<store::ManagedObject*> withRowsMoved(const QList<store::ManagedObject*>& arranged,
                                           const QList<int>& rows, int target);
// Gives each object "order" = its index, writing only the values that differ.
void numberInOrder(const QList<store::ManagedObject*>& objects);
// As numberInOrder, but an object without "order" keeps none (and its index is skipped).
void numberOrderedKeepingNone(const QList<store::ManagedObject*>& objects);

} // namespace vorn::editor
