/*
 * Routes the key presses of a table: a key receiver, when set, takes them all; otherwise a delete
 * key removes the selected rows through the controller, and other keys get QTableView's handling.
 * Setting a controller also hands it this table, which gives the table its model.
 */
#include "editor/base/DeletingTableView.h"

#include "editor/base/DNDArrayController.h"
#include "editor/base/TableViewKeyNotification.h"
#include "widgets/DeleteKeys.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace vorn::editor {

DeletingTableView::DeletingTableView(QWidget* parent) : QTableView(parent) {
    // Tab leaves the table for the next control rather than walking its cells.
    setTabKeyNavigation(false);
}

void DeletingTableView::setTableContentController(DNDArrayController* controller) {
    controller_ = controller;
    if (controller) controller->setTableView(this);
}

QList<int> DeletingTableView::selectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    // Qt counts a row here only when all its columns are selected, so a lone selected cell in a
    // wider table adds nothing.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DeletingTableView::keyPressEvent(QKeyEvent* event) {
    if (keyReceiver_) {
        keyReceiver_->keyDownInTableView(*this, *event);
        return;
    }
    if (widgets::isDeleteKey(*event) && deletesRows()) {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            QApplication::beep();
        else
            deleteRows(rows);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DeletingTableView::deleteRows(const QList<int>& rows) {
    // keyPressEvent gets here only after deletesRows agreed, which by default means there is a
    // controller. A subclass that agrees without one must override this too.
    controller_->removeObjectsAtArrangedObjectIndexes(rows);
}

} // namespace vorn::editor
