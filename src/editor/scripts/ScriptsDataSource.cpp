/*
 * Splits the shell's arranged scripts into two lists and finds the script of a table row by
 * arithmetic on their sizes. The lists hold plain pointers, so they are rebuilt inside a model
 * reset whenever the controller reports a content change. Selection runs the other way: the table
 * reports a row to selectionDidChange, which updates the controller's selection and then switches
 * the pane.
 */
#include "editor/scripts/ScriptsDataSource.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/roots/NamedImages.h"
#include "core/model/RunScript.h"
#include "core/util/LocalizedString.h"
#include "editor/scripts/ScriptStatusLine.h"
#include "editor/scripts/ScriptsTableView.h"
#include "widgets/ImageAndTextCell.h"

#include <QPalette>

namespace vorn::editor {

namespace {

constexpr int kFixedRowHeight = 24;

} // namespace

ScriptsDataSource::ScriptsDataSource(app::AppShell& shell, QObject* parent)
    : QAbstractListModel(parent), shell_(shell) {
    connect(&shell_.scripts(), &app::ScriptsController::contentChanged, this,
            &ScriptsDataSource::reload);
    reload();
}

void ScriptsDataSource::setTableView(ScriptsTableView* view) {
    view_ = view;
}

void ScriptsDataSource::reload() {
    // The table notes its selected row when the reset is announced, so this must come before the
    // lists are emptied.
    beginResetModel();
    runScripts_.clear();
    batchScripts_.clear();
    // One pass keeps the controller's order within each group; whatever is not a RunScript is
    // listed as a batch script.
    for (model::Script* script : shell_.scripts().arrangedObjects())
        (dynamic_cast<model::RunScript*>(script) ? runScripts_ : batchScripts_) << script;
    endResetModel();
}

int ScriptsDataSource::rowForRunScript(const model::Script& script) const {
    // The const_cast only lets the pointer be compared with the list's non-const entries; nothing
    // is written through it.
    const qsizetype index = runScripts_.indexOf(const_cast<model::Script*>(&script));
    return index < 0 ? -1 : int(index) + kFirstScriptRow;
}

// With 2 run scripts the divider is row 5: rows 3 and 4 give runScripts_[0] and [1], and row 6
// gives batchScripts_[0]. Row 5 matches neither range, and neither does a negative row.
model::Script* ScriptsDataSource::scriptForTableIndex(int row) const {
    const int divider = runBatchDividerRow();
    if (row >= kFirstScriptRow && row < divider) return runScripts_[row - kFirstScriptRow];
    if (row > divider && row - divider - 1 < batchScripts_.size())
        return batchScripts_[row - divider - 1];
    return nullptr;
}

// Without batch scripts the divider's number equals rowCount(), one past the last row, so it is no
// header then.
bool ScriptsDataSource::isHeaderRow(int row) const {
    return row == kScriptsHeaderRow || (row == runBatchDividerRow() && !batchScripts_.isEmpty());
}

// A script row holds its name and its status line, hence two lines. At a line height of 16 a
// header is 18 high and a script row 32.
int ScriptsDataSource::heightOfRow(int row, int lineHeight) const {
    if (row == kSummaryRow || row == kScheduleRow) return kFixedRowHeight;
    if (isHeaderRow(row)) return lineHeight + 2;
    return 2 * lineHeight;
}

int ScriptsDataSource::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Three rows are there regardless of the scripts, and the divider makes a fourth. 2 run
    // scripts and 1 batch script give 7 rows, 0 to 6.
    const int scripts = int(runScripts_.size() + batchScripts_.size());
    return batchScripts_.isEmpty() ? scripts + 3 : scripts + 4;
}

QVariant ScriptsDataSource::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    model::Script* script = scriptForTableIndex(row);
    const bool header = isHeaderRow(row);
    switch (role) {
    case Qt::DisplayRole:
        if (row == kSummaryRow) return localizedString("Summary");
        if (row == kScheduleRow) return localizedString("Schedule");
        if (row == kScriptsHeaderRow) return localizedString("Scripts");
        // The "Scripts" header has returned above, so a header that gets here is the divider.
        if (header) return localizedString("Batch Scripts");
        if (script) return script->name() + secondRowForScript(*script, shell_.runQueue());
        return {};
    // The editor gets the bare name; the display text would bring the status line into it.
    case Qt::EditRole:
        return script ? QVariant(script->name()) : QVariant();
    case Qt::ToolTipRole:
        return script ? QVariant(script->name()) : QVariant();
    case Qt::DecorationRole:
        if (row == kSummaryRow) return app::namedIcon(QStringLiteral("Summary24"));
        if (row == kScheduleRow) return app::namedIcon(QStringLiteral("Schedule24"));
        if (script)
            return app::namedIcon(row < runBatchDividerRow() ? QStringLiteral("Script24")
                                                             : QStringLiteral("BatchScript24"));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (header ? Qt::AlignHCenter : Qt::AlignLeft));
    case widgets::ImageAndTextCell::kTextColorRole:
        // Dimmed in the colour the view's own palette gives it, dark schemes included.
        if (header) return int(QPalette::PlaceholderText);
        return {};
    default:
        return {};
    }
}

bool ScriptsDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    model::Script* script = scriptForTableIndex(index.row());
    if (!script || role != Qt::EditRole) return false;
    // A name is one line: whatever follows the first line break is dropped.
    script->setName(value.toString().section(QLatin1Char('\n'), 0, 0));
    // Only this row's text has changed, so a redraw of the row is enough and the lists stay as
    // they are.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ScriptsDataSource::flags(const QModelIndex& index) const {
    // Drops land between rows, never on one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    const int row = index.row();
    // A header is no row to stand on: the arrow keys pass over it.
    if (isHeaderRow(row) || row >= rowCount()) return Qt::NoItemFlags;
    // "Summary" and "Schedule" can be selected, but neither renamed nor dragged.
    if (!scriptForTableIndex(row)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

// Rows are moved here with selectRowsQuietly only; a selection that reported itself would call
// this method again from within.
void ScriptsDataSource::selectionDidChange(int row) {
    if (!view_) return;
    app::ScriptsController& scripts = shell_.scripts();
    // The "Scripts" header passes the selection on to "Summary" and lets the branch for that row,
    // further down, show the pane.
    if (row == kScriptsHeaderRow) {
        scripts.clearSelection();
        view_->selectRowsQuietly({kSummaryRow});
        row = kSummaryRow;
    } else if (isHeaderRow(row)) {
        scripts.clearSelection();
        shell_.showSummaryPane();
        view_->selectRowsQuietly({kSummaryRow});
        return;
    }
    // No selected row (-1) shows the summary pane as well, but leaves the table's rows unselected.
    if (row < 0 || row == kSummaryRow) {
        scripts.clearSelection();
        shell_.showSummaryPane();
        return;
    }
    if (row == kScheduleRow) {
        scripts.clearSelection();
        shell_.showSchedulerPane();
        return;
    }
    QList<model::Script*> selected;
    // Fixed rows and headers caught in a multiple selection drop out here, because they have no
    // script.
    for (int selectedRow : view_->selectedRows())
        if (model::Script* script = scriptForTableIndex(selectedRow)) selected << script;
    // The reported row need not be among the view's selected rows; its script is then taken alone.
    if (selected.isEmpty())
        if (model::Script* script = scriptForTableIndex(row)) selected << script;
    if (selected.isEmpty()) return;
    // The controller's selection is set first, so it is in place by the time the scripts pane is
    // shown.
    scripts.setSelectedObjects(selected);
    shell_.showScriptsPane();
}

} // namespace vorn::editor
