/*
 * Sets up the roots table for single rows and for drag and drop, and turns the context menu into
 * signals that others act on. Enter, move and drop events each pass through takeFolderAction
 * before the base class handles them, and a refusal there ends the event as ignored.
 */
#include "editor/roots/ProRootTableView.h"

#include "core/util/LocalizedString.h"
#include "editor/base/FolderDrops.h"
#include "editor/base/MovedRows.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>

namespace vorn::editor {

ProRootTableView::ProRootTableView(QWidget* parent) : DeletingTableView(parent) {
    scriptMenu_ = new QMenu(this);
    scriptMenu_->addAction(localizedString("Add"), this, &ProRootTableView::addRequested);
    QAction* deleteAction =
        scriptMenu_->addAction(localizedString("Delete"), this, &ProRootTableView::deleteRequested);
    // Delete needs a row to delete.
    connect(scriptMenu_, &QMenu::aboutToShow, this, [this, deleteAction] {
        // Checked at each opening of the menu, since the selection changes in between.
        deleteAction->setEnabled(selectionModel() && selectionModel()->hasSelection());
    });
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row means that a drag carries one row, which is what the controller moves.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // The rows are numbered by the model's first column, so the header would number them twice.
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void ProRootTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex under = indexAt(event->pos());
    // Selecting the row under the pointer first makes Delete mean that row; a click on empty space
    // keeps the selection.
    if (under.isValid()) selectRow(under.row());
    scriptMenu_->popup(event->globalPos());
}

// Returns false for a drag to be refused. Moved rows pass with their action unchanged; anything
// else gets the action folderDropAction picks from those the source allows.
bool ProRootTableView::takeFolderAction(QDropEvent* event) const {
    if (event->mimeData()->hasFormat(kMovedRowsType)) return true;
    const Qt::DropAction action = folderDropAction(event->possibleActions());
    if (action == Qt::IgnoreAction) return false;
    event->setDropAction(action);
    return true;
}

void ProRootTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (!takeFolderAction(event)) {
        event->ignore();
        return;
    }
    QTableView::dragEnterEvent(event);
}

void ProRootTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (!takeFolderAction(event)) {
        event->ignore();
        return;
    }
    QTableView::dragMoveEvent(event);
}

void ProRootTableView::dropEvent(QDropEvent* event) {
    if (!takeFolderAction(event)) {
        event->ignore();
        return;
    }
    // Read before the base class handles the drop, as that may set another action on the event.
    const Qt::DropAction action = event->dropAction();
    QTableView::dropEvent(event);
    // The view answers the proposed action; a folder is never taken as moved.
    if (event->isAccepted() && !event->mimeData()->hasFormat(kMovedRowsType))
        event->setDropAction(action);
}

} // namespace vorn::editor
