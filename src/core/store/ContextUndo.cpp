// The undo stack: each change batch is one step; undoing applies each change's opposite in
// reverse order, which records the redo step the same way.
#include "core/store/ContextData.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"

namespace vorn::store {

namespace {

// Counts per field, not per object: an op that names one object in two fields adds 2 and later
// takes 2 off. Each +1 pass needs one -1 pass over the same pointers, or undoReferences drifts.
void adjustReferences(const UndoOp& op, int delta) {
    for (ManagedObject* o : {op.object, op.oldTarget, op.newTarget})
        if (o) ObjectState::of(o).undoReferences += delta;
}

void releaseGroup(UndoGroup& group) {
    for (const UndoOp& op : group)
        adjustReferences(op, -1);
    group.clear();
}

} // namespace

// References are taken here and given back in releaseGroup(), so groups can move between the
// stacks without touching the counts.
void ContextData::record(UndoOp op) {
    if (!undoEnabled || undoSuspended > 0) return;
    adjustReferences(op, +1);
    currentGroup.push_back(std::move(op));
}

// Files the open group by the current mode. An empty group makes no step and leaves the redo stack
// alone.
void ContextData::closeUndoGroup() {
    if (currentGroup.empty()) return;
    UndoGroup group = std::move(currentGroup);
    // A moved-from container has an unspecified state, so it is emptied explicitly before new ops
    // arrive.
    currentGroup.clear();
    switch (recording) {
    case Recording::Normal:
        undoStack.push_back(std::move(group));
        // A new ordinary change makes the redo steps stale. They are released first because
        // clear() alone would drop the ops and leave their counts raised.
        for (UndoGroup& g : redoStack)
            releaseGroup(g);
        redoStack.clear();
        break;
    case Recording::Undoing:
        redoStack.push_back(std::move(group));
        break;
    case Recording::Redoing:
        undoStack.push_back(std::move(group));
        break;
    }
}

void ContextData::applyOpposite(const UndoOp& op) {
    ObjectState& s = ObjectState::of(op.object);
    // Called only in the relationship cases, since for an Attribute op the slot indexes the
    // attributes instead.
    auto relationship = [&]() -> const Relationship& {
        return *s.entity->relationships()[size_t(op.slot)];
    };
    switch (op.kind) {
    case UndoOp::Attribute:
        setAttribute(op.object, *s.entity->attributes()[size_t(op.slot)], op.oldValue);
        break;
    case UndoOp::ToOne:
        setToOne(op.object, relationship(), op.oldTarget);
        break;
    case UndoOp::ManyAdd:
        removeFromMany(op.object, relationship(), op.oldTarget);
        break;
    case UndoOp::ManyRemove:
        addToMany(op.object, relationship(), op.oldTarget);
        break;
    case UndoOp::RawToOne: {
        // Read before the overwrite: if the link went from A to B, oldTarget is A and current is
        // B, so the op recorded below can bring B back.
        ManagedObject* current = toOne(op.object, relationship());
        rawSetToOne(op.object, relationship(), op.oldTarget);
        UndoOp back{UndoOp::RawToOne, op.object};
        back.slot = op.slot;
        back.oldTarget = current;
        record(std::move(back));
        break;
    }
    case UndoOp::RawManyAdd:
    case UndoOp::RawManyRemove: {
        const bool add = op.kind == UndoOp::RawManyRemove;
        if (add)
            rawAdd(op.object, relationship(), op.oldTarget);
        else
            rawRemove(op.object, relationship(), op.oldTarget);
        // Names what was just done, not what was undone: reversing a RawManyRemove adds the target
        // and records a RawManyAdd.
        UndoOp back{add ? UndoOp::RawManyAdd : UndoOp::RawManyRemove, op.object};
        back.slot = op.slot;
        back.oldTarget = op.oldTarget;
        record(std::move(back));
        break;
    }
    case UndoOp::Insert:
        deleteObject(op.object);
        break;
    case UndoOp::Delete:
        undelete(op.object);
        break;
    }
}

void ContextData::undo() {
    processPendingChanges();
    if (undoStack.empty()) return;
    UndoGroup group = std::move(undoStack.back());
    undoStack.pop_back();
    recording = Recording::Undoing;
    // Backwards, so that an object inserted and then edited in one batch has its edit reverted
    // before it is deleted.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        applyOpposite(*it);
    // Still in Undoing mode: a group closed here goes to the redo stack. In Normal mode it would
    // land on the undo stack and empty the redo stack.
    processPendingChanges();
    recording = Recording::Normal;
    // Released last, so objects that the opposite ops also name keep a count above zero
    // throughout.
    releaseGroup(group);
}

void ContextData::redo() {
    processPendingChanges();
    if (redoStack.empty()) return;
    UndoGroup group = std::move(redoStack.back());
    redoStack.pop_back();
    recording = Recording::Redoing;
    // The step was recorded while undoing, so it is already reversed: changes 1, 2 were undone as
    // 2, 1, and walking that backwards redoes 1, then 2.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        applyOpposite(*it);
    processPendingChanges();
    recording = Recording::Normal;
    releaseGroup(group);
}

void ContextData::clearUndo() {
    releaseGroup(currentGroup);
    for (UndoGroup& g : undoStack)
        releaseGroup(g);
    for (UndoGroup& g : redoStack)
        releaseGroup(g);
    // releaseGroup() empties each group but leaves it on its stack, where it would count as a step
    // that does nothing.
    undoStack.clear();
    redoStack.clear();
}

} // namespace vorn::store
