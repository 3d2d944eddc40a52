#pragma once

#include "app/base/CommandValidation.h"
#include "editor/base/DeletingTableView.h"

#include <QList>

class QMenu;

namespace vorn::app {
class AppShell;
}

namespace vorn::widgets {
class ImageAndTextCell;
}

namespace vorn::editor {

class ScriptsDataSource;

// The scripts list at the left of the main window: two-line rows drawn with their pictures, a
// script renamed in place, deleted with Delete or Backspace, dragged to a new place or, with
// Ctrl held, copied there, and a context menu of the script commands. A press on a script that
// isn't selected selects it only once released without dragging: dragging it (into a batch
// script's members, say) leaves the pane shown as it is.
class ScriptsTableView : public DeletingTableView {
    Q_OBJECT
public:
    ScriptsTableView(app::AppShell& shell, ScriptsDataSource& dataSource,
                     QWidget* parent = nullptr);

    ScriptsDataSource& dataSource() const { return dataSource_; }
    // The height of one line of a row's text.
    int cellHeight() const { return cellHeight_; }

    // The row the commands act on: the current row when selected, else the last selected one;
    // -1 when none is.
    int selectedRow() const;
    // Selects a row and runs the steps that follow (a header row turns into "Summary").
    void selectRow(int row);
    // Selects the rows, as one selection, and runs the steps that follow.
    void selectRows(const QList<int>& rows);
    // Selects the rows without the steps that follow.
    void selectRowsQuietly(const QList<int>& rows);

    // The context menu, its items enabled for the selected script.
    QMenu& scriptMenu() const { return *scriptMenu_; }
    QAction* menuItem(const QString& title) const;

    // The commands of the context menu.
    void deleteAction();
    void renameAction();
    void performCommand(app::Command command);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void buildMenu();
    void validateMenu();
    void modelWasReset();
    void selectionWasChanged();

    app::AppShell& shell_;
    ScriptsDataSource& dataSource_;
    widgets::ImageAndTextCell* cell_ = nullptr;
    QMenu* scriptMenu_ = nullptr;
    int cellHeight_ = 0;
    bool quiet_ = false;
    int fixedRowBeforeReset_ = 0;
    // The unselected script row pressed, and where, until the press turns into a click or a
    // drag; -1 when none is.
    int pressedRow_ = -1;
    QPoint pressedAt_;
};

} // namespace vorn::editor
