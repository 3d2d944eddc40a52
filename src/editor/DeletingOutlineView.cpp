/*
 * Turns a delete key in a tree view into a deleteRequested signal, or a beep when nothing is
 * selected; the view itself removes no rows.
 */
#include "editor/DeletingOutlineView.h"

#include "editor/DeleteKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace vorn::editor {

DeletingOutlineView::DeletingOutlineView(QWidget* parent) : QTreeView(parent) {}

void DeletingOutlineView::keyPressEvent(QKeyEvent* event) {
    if (!isDeleteKey(*event)) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (selectionModel() && selectionModel()->hasSelection())
        emit deleteRequested();
    else
        QApplication::beep();
    event->accept();
}

} // namespace vorn::editor
