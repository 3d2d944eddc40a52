/*
 * Holds the table and its row model together for as long as the pane lives.
 */
#pragma once

#include "app/panes/ScriptsPane.h"
#include "editor/scripts/ScriptsTableView.h"

#include <QPointer>

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

class ScriptsDataSource;

// The scripts pane of the main window: the scripts list over the shell's scripts.
class ScriptsListPane : public app::ScriptsPane {
public:
    explicit ScriptsListPane(app::AppShell& shell);
    ~ScriptsListPane() override;

    QWidget* widget() override;
    void reloadData() override;
    int rowForRunScript(const model::Script& script) const override;
    int numberOfRows() const override;
    void selectRow(int row) override;
    void redisplay() override;

    // Valid only while the table exists; view_ turns null when it is destroyed.
    ScriptsTableView& tableView() const { return *view_; }
    ScriptsDataSource& dataSource() const { return *dataSource_; }

private:
    // Declared before view_, whose constructor takes a reference to it: members are initialised in
    // this order.
    std::unique_ptr<ScriptsDataSource> dataSource_;
    // The table is created without a parent, so a widget that adopts it may destroy it first; the
    // pane's destructor then deletes a null pointer, which does nothing.
    QPointer<ScriptsTableView> view_;
};

} // namespace vorn::editor
