/*
 * Takes a folder dropped on the frame and reports it with folderSelected. Entering, moving and
 * dropping ask the same acceptedFolder, so the highlight, the cursor's answer and the drop follow
 * one rule.
 */
#include "editor/base/FolderSelectView.h"

#include "editor/base/FolderDrops.h"

#include <QApplication>
#include <QDropEvent>

namespace vorn::editor {

FolderSelectView::FolderSelectView(QWidget* parent) : QFrame(parent) {
    setAcceptDrops(true);
    setHighlighted(false);
}

QString FolderSelectView::acceptedFolder(QDropEvent* event) const {
    return isEnabled() ? droppedFolder(*event) : QString();
}

void FolderSelectView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void FolderSelectView::dragMoveEvent(QDragMoveEvent* event) {
    const bool accepted = !acceptedFolder(event).isEmpty();
    setHighlighted(accepted);
    if (!accepted) {
        event->ignore();
        return;
    }
    // The action is set and then accepted with accept(); acceptProposedAction would bring back the
    // source's proposal, which may be a move.
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
}

void FolderSelectView::dragLeaveEvent(QDragLeaveEvent*) {
    setHighlighted(false);
}

void FolderSelectView::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the highlight is cleared here, before the folder is
    // judged.
    setHighlighted(false);
    const QString folder = acceptedFolder(event);
    if (folder.isEmpty()) {
        // A disabled view refuses silently; an enabled one beeps.
        if (isEnabled()) QApplication::beep();
        event->ignore();
        return;
    }
    event->setDropAction(folderDropAction(event->possibleActions()));
    event->accept();
    emit folderSelected(folder);
}

void FolderSelectView::setHighlighted(bool highlighted) {
    setFrameShape(highlighted ? QFrame::Box : QFrame::NoFrame);
    setLineWidth(highlighted ? 2 : 0);
}

} // namespace vorn::editor
