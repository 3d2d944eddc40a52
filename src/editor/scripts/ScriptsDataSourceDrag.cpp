// Reordering and copying scripts by dragging their rows.
#include "editor/scripts/ScriptsDataSource.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptsController.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "editor/base/MovedRows.h"
#include "editor/base/OrderedRowMoves.h"
#include "editor/scripts/ScriptsTableView.h"

namespace vorn::editor {

QStringList ScriptsDataSource::mimeTypes() const {
    return {kMovedRowsType};
}

bool ScriptsDataSource::canDragRows(const QList<int>& rows) const {
    // The early return also guards the rows.first() below, which needs a non-empty list.
    if (rows.isEmpty()) return false;
    // A single fixed row or header among the rows bars the whole drag; it is not just left out.
    for (int row : rows)
        if (!scriptForTableIndex(row)) return false;
    // A drag is run scripts only or batch scripts only: no script ever lands in the other group.
    const bool firstIsRun = rows.first() < runBatchDividerRow();
    for (int row : rows)
        if ((row < runBatchDividerRow()) != firstIsRun) return false;
    return true;
}

QMimeData* ScriptsDataSource::mimeData(const QModelIndexList& indexes) const {
    const QList<int> rows = rowsOf(indexes);
    // Without data no drag starts, neither from the view's own handling nor from the table's
    // mouseMoveEvent.
    if (!canDragRows(rows)) return nullptr;
    // The caller takes ownership. The view goes along so that validateDrop can tell this table's
    // rows from those of another.
    return new MovedRowsMimeData(view_, rows);
}

Qt::DropActions ScriptsDataSource::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions ScriptsDataSource::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

bool ScriptsDataSource::validateDrop(const QMimeData* data, int target) const {
    if (!view_ || movedRowsSource(data) != view_ || target < kFirstScriptRow) return false;
    const std::optional<QList<int>> rows = movedRowsOf(data);
    if (!rows || !canDragRows(*rows)) return false;
    const bool runScripts = rows->first() < runBatchDividerRow();
    // With 2 run scripts the divider is row 5. Run scripts may land above rows 3, 4 or 5, where 5
    // means behind the last of them; batch scripts may land above row 6 or further down.
    return runScripts ? target <= runBatchDividerRow() : target > runBatchDividerRow();
}

bool ScriptsDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) const {
    return validateDrop(data, dropRowAbove(row, parent, rowCount()));
}

bool ScriptsDataSource::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                     const QModelIndex& parent) {
    const int target = dropRowAbove(row, parent, rowCount());
    if (!validateDrop(data, target)) return false;
    const QList<int> rows = movedRowsOf(data).value_or(QList<int>());
    // Rows are turned into scripts before anything is duplicated or renumbered, since a row number
    // may stand for another script afterwards.
    QList<model::Script*> dragged;
    for (int draggedRow : rows)
        dragged << scriptForTableIndex(draggedRow);
    // The divider and the end of the list give nullptr, which means last among all scripts. A run
    // script dropped on the divider is thus numbered after the batch scripts, yet shows as the
    // last run script, because reload() splits the groups.
    model::Script* before = scriptForTableIndex(target);
    if (action == Qt::CopyAction) {
        // For a copy the originals stay where they are and the duplicates become the block to
        // place; a script that yields no duplicate is passed over.
        QList<model::Script*> copies;
        for (model::Script* script : std::as_const(dragged))
            if (model::Script* copy = shell_.duplicateScript(*script)) copies << copy;
        dragged = copies;
    }
    placeScripts(dragged, before);
    return true;
}

void ScriptsDataSource::placeScripts(const QList<model::Script*>& block, model::Script* before) {
    app::ScriptsController& scripts = shell_.scripts();
    // Positions here count within the controller's full list, not in table rows. Moving B before D
    // in A, B, C, D gives rows {1} and target 3, and so the order A, C, B, D.
    QList<store::ManagedObject*> arranged;
    QList<int> rows;
    for (model::Script* script : scripts.arrangedObjects()) {
        if (block.contains(script)) rows << int(arranged.size());
        arranged << script;
    }
    const int target = before ? int(arranged.indexOf(before)) : int(arranged.size());
    numberInOrder(withRowsMoved(arranged, rows, target));
    if (store::ObjectContext* context = shell_.managedObjectContext())
        context->processPendingChanges();
    // The scripts carry their new numbers by now, so the controller can arrange by them. Selecting
    // comes last because it looks the block up by row.
    scripts.rearrangeObjects();
    selectScripts(block);
}

void ScriptsDataSource::selectScripts(const QList<model::Script*>& scripts) {
    if (!view_) return;
    QList<int> rows;
    // The divider is passed over without a test of its own: its script is nullptr, which the list
    // does not hold.
    for (int row = kFirstScriptRow; row < rowCount(); ++row)
        if (scripts.contains(scriptForTableIndex(row))) rows << row;
    // This selection is reported, unlike a quiet one, so the controller's selection and the pane
    // follow the block.
    view_->selectRows(rows);
}

} // namespace vorn::editor
