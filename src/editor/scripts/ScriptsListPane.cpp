/*
 * Builds the row model and the table over it, and passes the pane's calls on to one or the other.
 */
#include "editor/scripts/ScriptsListPane.h"

#include "editor/scripts/ScriptsDataSource.h"
#include "editor/scripts/ScriptsTableView.h"

namespace vorn::editor {

ScriptsListPane::ScriptsListPane(app::AppShell& shell)
    : dataSource_(std::make_unique<ScriptsDataSource>(shell)),
      view_(new ScriptsTableView(shell, *dataSource_)) {}

ScriptsListPane::~ScriptsListPane() {
    // The table goes before the rows it shows.
    delete view_.data();
}

QWidget* ScriptsListPane::widget() {
    return view_;
}

void ScriptsListPane::reloadData() {
    dataSource_->reload();
}

int ScriptsListPane::rowForRunScript(const model::Script& script) const {
    return dataSource_->rowForRunScript(script);
}

int ScriptsListPane::numberOfRows() const {
    return dataSource_->rowCount();
}

void ScriptsListPane::selectRow(int row) {
    // When the row is the only one selected already, nothing is run again and the current pane
    // stays.
    if (view_->selectedRows() == QList<int>{row}) return;
    view_->selectRow(row);
}

void ScriptsListPane::redisplay() {
    // Row texts are made in data() when they are painted, so a repaint shows new queue statuses
    // without a model reset.
    view_->viewport()->update();
}

} // namespace vorn::editor
