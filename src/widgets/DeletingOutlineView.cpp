/*
 * Keeps delete keys from the base class and from parent widgets: the press becomes a signal or a
 * beep, and the deletion itself is left to the receiver.
 */
#include "widgets/DeletingOutlineView.h"

#include "widgets/DeleteKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace vorn::widgets {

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

} // namespace vorn::widgets
