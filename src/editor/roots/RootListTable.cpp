/*
 * Lets folders be dropped on the list and hands their paths to a receiver, leaving it to change
 * the list. Entering, moving and dropping all pass the same test.
 */
#include "editor/roots/RootListTable.h"

#include "editor/base/FolderDrops.h"

#include <QDropEvent>
#include <QHeaderView>

#include <algorithm>

namespace vorn::editor {

RootListTable::RootListTable(QWidget* parent) : QTableView(parent) {
    setAcceptDrops(true);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void RootListTable::setFolderReceiver(std::function<void(const QStringList&)> receiver) {
    receiver_ = std::move(receiver);
}

// The check for no paths is needed because all_of is true for an empty list. One file among
// several folders refuses the whole drag.
bool RootListTable::acceptable(QDropEvent* event) const {
    const QStringList paths = draggedPaths(event->mimeData());
    return !paths.isEmpty() && std::all_of(paths.begin(), paths.end(), isFolder) &&
           folderDropAction(event->possibleActions()) != Qt::IgnoreAction;
}

void RootListTable::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void RootListTable::dragMoveEvent(QDragMoveEvent* event) {
    // The base class isn't called, so the model's own drop handling has no say.
    if (!acceptable(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
}

void RootListTable::dropEvent(QDropEvent* event) {
    if (!acceptable(event)) {
        event->ignore();
        return;
    }
    // The action is chosen again here and set before accepting, so the drag's source learns which
    // one was used.
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
    if (receiver_) receiver_(draggedPaths(event->mimeData()));
}

} // namespace vorn::editor
