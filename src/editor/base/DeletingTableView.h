#pragma once

#include "editor/base/DNDArrayController.h"

#include <QPointer>
#include <QTableView>

namespace vorn::editor {

class TableViewKeyNotification;

// A table that deletes its selected rows from its controller when Delete or Backspace is pressed
// without a modifier (a beep when none is selected), and whose Tab moves the focus on.
class DeletingTableView : public QTableView {
    Q_OBJECT
public:
    explicit DeletingTableView(QWidget* parent = nullptr);

    // The controller whose rows the table shows and deletes (not owned); none: keys only navigate.
    void setTableContentController(DNDArrayController* controller);
    DNDArrayController* tableContentController() const { return controller_; }
    // Takes every key press instead of the table (not owned); nullptr gives them back.
    void setKeyNotification(TableViewKeyNotification* receiver) { keyReceiver_ = receiver; }

    // The selected rows, ascending.
    QList<int> selectedRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Whether Delete and Backspace delete here: with a controller to delete from.
    virtual bool deletesRows() const { return controller_; }
    // Deletes the selected rows (ascending, never none) from the controller.
    virtual void deleteRows(const QList<int>& rows);

private:
    QPointer<DNDArrayController> controller_;
    TableViewKeyNotification* keyReceiver_ = nullptr;
};

} // namespace vorn::editor
