#pragma once

class QKeyEvent;
class QTableView;

namespace vorn::editor {

// A table's keys, taken by whoever drives the table: a DeletingTableView with one hands it every
// key press and does nothing else with it.
class TableViewKeyNotification {
public:
    virtual ~TableViewKeyNotification() = default;
    virtual void keyDownInTableView(QTableView& table, QKeyEvent& event) = 0;
};

} // namespace vorn::editor
