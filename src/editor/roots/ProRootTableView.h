#pragma once

#include "editor/base/DeletingTableView.h"

class QMenu;

namespace vorn::editor {

// The Pro roots table. Delete or Backspace without modifiers asks to delete the selected row's
// root (a beep when none is selected); the context menu offers "Add" and "Delete" and selects
// the row under the pointer first. Folder drags are taken with the link action when offered,
// else copy, never move.
class ProRootTableView : public DeletingTableView {
    Q_OBJECT
public:
    explicit ProRootTableView(QWidget* parent = nullptr);

    QMenu& scriptMenu() const { return *scriptMenu_; }

signals:
    void addRequested();
    void deleteRequested();

protected:
    // The roots are deleted by whoever hears deleteRequested.
    bool deletesRows() const override { return true; }
    void deleteRows(const QList<int>&) override { emit deleteRequested(); }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Folder drags: the action they are taken with; false when refused.
    bool takeFolderAction(QDropEvent* event) const;

    QMenu* scriptMenu_ = nullptr;
};

} // namespace vorn::editor
