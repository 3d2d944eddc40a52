/*
 * Works out the order of a list after a move and writes it to the members' order key.
 * withRowsMoved only builds a new list; the two numbering functions change the objects.
 */
#include "editor/base/OrderedRowMoves.h"

#include "core/store/ManagedObject.h"
#include "core/store/OrderedMembers.h"

namespace vorn::editor {

namespace {

void setOrder(store::ManagedObject* object, int index) {
    const QVariant order = object->value(store::ordered::kOrderKey);
    // An order that already fits isn't written again, so members that keep their place aren't
    // changed.
    if (order.isNull() || order.toDouble() != double(index))
        object->setValue(store::ordered::kOrderKey, double(index));
}

} // namespace

QList<store::ManagedObject*> withRowsMoved(const QList<store::ManagedObject*>& arranged,
                                           const QList<int>& rows, int target) {
    QList<store::ManagedObject*> block, rest;
    // Counts the unmoved rows above the target, which is where the block goes in. Moving rows {1,
    // 3} of A B C D E to 3 counts A and C, so the result is A C B D E.
    int restBeforeTarget = 0;
    for (int row = 0; row < arranged.size(); ++row) {
        if (rows.contains(row)) {
            block << arranged[row];
            continue;
        }
        rest << arranged[row];
        if (row < target) ++restBeforeTarget;
    }
    QList<store::ManagedObject*> moved = rest.mid(0, restBeforeTarget);
    moved << block << rest.mid(restBeforeTarget);
    return moved;
}

void numberInOrder(const QList<store::ManagedObject*>& objects) {
    for (int i = 0; i < objects.size(); ++i)
        setOrder(objects[i], i);
}

void numberOrderedKeepingNone(const QList<store::ManagedObject*>& objects) {
    // A member without an order still uses up its index: orders 5, none, 7 become 0, none, 2.
    for (int i = 0; i < objects.size(); ++i)
        if (!objects[i]->value(store::ordered::kOrderKey).isNull()) setOrder(objects[i], i);
}

} // namespace vorn::editor
