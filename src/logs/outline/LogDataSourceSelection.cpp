// The log's selection: the inspector kept in step, unfolding, and deleting the selected runs.
#include "logs/outline/LogDataSource.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/panes/InspectorPane.h"
#include "app/startup/DeletionSaving.h"
#include "core/model/AbstractRunLog.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "logs/outline/LogInspector.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/LogOutlineView.h"
#include "logs/tree/LogTreeModel.h"
#include "logs/tree/RunLogDeletion.h"

#include <QApplication>

namespace vorn::logs {

namespace {

// How soon a run asked to unfold whole is looked at, and then again while it is being read.
constexpr int kFirstExpandDelayMs = 50;
constexpr int kExpandRetryMs = 200;

} // namespace

// Asking for column 0 gives one index per selected row, however many cells the row has. Indexes
// for which the model has no row are dropped.
QList<LogTreeItem*> LogDataSource::selectedRows() const {
    QModelIndexList indexes = view_->selectionModel()->selectedRows(0);
    // Top to bottom, as the rows stand in the view.
    std::sort(indexes.begin(), indexes.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return view_->visualRect(a).top() < view_->visualRect(b).top();
    });
    QList<LogTreeItem*> rows;
    for (const QModelIndex& index : indexes)
        if (LogTreeItem* row = model_->rowAt(index)) rows << row;
    return rows;
}

// Gathers nodes, not rows, since rows may be made again while their nodes live on; selectNodes()
// takes such a set to restore the selection. Rows without a node are left out.
QSet<LogTreeNode*> LogDataSource::selectedNodes() const {
    QSet<LogTreeNode*> nodes;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows(0))
        if (LogTreeNode* node = model_->rowAt(index)->dataItem()) nodes.insert(node);
    return nodes;
}

// Replaces the whole selection in one step. A node that has no row in the model yields an invalid
// index and is passed over, and an empty set clears the selection.
void LogDataSource::selectNodes(const QSet<LogTreeNode*>& nodes) {
    QItemSelection selection;
    for (LogTreeNode* node : nodes) {
        const QModelIndex index = model_->indexFor(node->viewItem().get());
        if (index.isValid()) selection.select(index, index);
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
}

// Goes down only through unfolded rows, so a row left unfolded inside a folded parent is not
// reported. An unfolded row without a node is not in the result itself, but its children are still
// searched.
QSet<LogTreeNode*> LogDataSource::expandedNodes(const QModelIndex& parent) const {
    QSet<LogTreeNode*> nodes;
    for (int i = 0; i < model_->rowCount(parent); ++i) {
        const QModelIndex index = model_->index(i, 0, parent);
        if (!view_->isExpanded(index)) continue;
        if (LogTreeNode* node = model_->rowAt(index)->dataItem()) nodes.insert(node);
        nodes += expandedNodes(index);
    }
    return nodes;
}

// Each parent is unfolded before its children are counted. A row without a node, or with one
// outside the set, ends its branch: nothing below it is looked at.
void LogDataSource::expandNodes(const QSet<LogTreeNode*>& nodes, const QModelIndex& parent) {
    if (nodes.isEmpty()) return;
    for (int i = 0; i < model_->rowCount(parent); ++i) {
        const QModelIndex index = model_->index(i, 0, parent);
        LogTreeNode* node = model_->rowAt(index)->dataItem();
        if (!node || !nodes.contains(node)) continue;
        view_->expand(index);
        expandNodes(nodes, index);
    }
}

// The first cell of an item or event takes the full column count and its other cells get 0, so the
// spans of a row add up to the number of columns.
int LogDataSource::spanForColumn(const QModelIndex& index) const {
    const LogTreeItem* row = model_->rowAt(index);
    if (!row) return 1;
    if (row->kind() == LogTreeItem::Kind::Item || row->kind() == LogTreeItem::Kind::Event)
        return index.column() == 0 ? model_->columnCount() : 0;
    return 1;
}

void LogDataSource::selectionDidChange() {
    // Fully Expand follows the selection.
    shell_.validateItems();
    // A pane that does not also implement LogInspector is left alone, as is a missing one; the
    // toolbar items above are brought up to date in either case.
    auto* inspector = dynamic_cast<LogInspector*>(inspector_);
    if (!inspector) return;
    const QList<LogTreeItem*> rows = selectedRows();
    if (rows.size() > 1) {
        inspector->inspectMultipleItems(rows);
        return;
    }
    // The order of the tests matters: a preview row is recognised before its node is asked for,
    // and a batch run, which has a node but no log item, run or event, falls through to the last
    // branch.
    const LogTreeItem* row = rows.isEmpty() ? nullptr : rows.first();
    if (row && row->isPreviewItem())
        inspector->inspectPreviewItem(*row, !row->hasMenu());
    else if (!row || !row->dataItem())
        inspector->reset();
    else if (row->logItem() || row->runLog())
        inspector->inspectLog(*row, row->events());
    else if (row->event())
        inspector->inspectTopLevelEvent(*row);
    else
        inspector->inspectNothing();
}

void LogDataSource::showInspector() {
    if (!inspector_ || !inspector_->widget()) return;
    // The panel toggles: it is asked only when something around the inspector is closed.
    for (QWidget* w = inspector_->widget(); w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden()) {
            // One request is enough and a second would toggle the panel back, so the walk ends at
            // the first hidden widget. isHidden() tells which widget was itself closed, while
            // isVisible() would also be false for everything inside it.
            shell_.showInspectorPane();
            return;
        }
}

void LogDataSource::expandSelection() {
    for (LogTreeItem* row : selectedRows()) {
        const QModelIndex index = model_->indexFor(row);
        if (RunLogReading* run = row->runLog()) {
            // Called for its effect and not its result, before loadComplete() is asked.
            run->rootLogItem();
            // Only a finished run that is not yet read is put off. A run still in progress goes on
            // to the code below and unfolds with the rows it has now.
            if (!run->loadComplete() && run->result() != model::kRunResultInProgress) {
                deferredExpand(run, kFirstExpandDelayMs);
                continue;
            }
        }
        // The batch itself opens at once, while each member gets its own timer, because one member
        // may be read long before another.
        if (row->batchRunLog()) {
            view_->expand(index);
            for (int i = 0; i < model_->rowCount(index); ++i)
                if (LogTreeNode* member = model_->rowAt(model_->index(i, 0, index))->dataItem())
                    deferredExpand(member, kFirstExpandDelayMs);
            continue;
        }
        view_->collapse(index);
        reloadOutline();
        // Every row below unfolds: each must be there to be unfolded.
        const LogTreeModel::AllRowsAtOnce atOnce(*model_);
        // The guard is a named object so that it lasts through this call; a temporary would be
        // gone before the unfolding began.
        view_->expandRecursively(index);
    }
}

// Polls until the run is read: a run is looked at after 50 ms, then about 250 ms, 450 ms and so
// on, with no limit while it stays in the list. Giving the timer this object as context drops a
// pending call when the data source is destroyed.
void LogDataSource::deferredExpand(LogTreeNode* node, int delayMs) {
    QTimer::singleShot(delayMs, this, [this, node] {
        // The run may have left the list meanwhile; then its row is found nowhere.
        bool shown = shownRuns_.contains(node);
        // Members of a batch are not in shownRuns_ themselves, so they are looked for among the
        // children of each batch. Until it is found, node is only compared by address and must not
        // be dereferenced.
        for (LogTreeNode* top : std::as_const(shownRuns_))
            if (auto* batch = dynamic_cast<BatchRunLogReading*>(top))
                shown = shown || batch->treeChildren().contains(node);
        if (!shown) return;
        if (auto* run = dynamic_cast<RunLogReading*>(node); run && !run->loadComplete()) {
            deferredExpand(node, kExpandRetryMs);
            return;
        }
        // The index is looked up now and not captured, since the rows may have been made again
        // during the delay.
        const QModelIndex index = model_->indexFor(node->viewItem().get());
        if (!index.isValid()) return;
        view_->collapse(index);
        reloadOutline();
        // Every row below unfolds: each must be there to be unfolded.
        const LogTreeModel::AllRowsAtOnce atOnce(*model_);
        view_->expandRecursively(index);
    });
}

void LogDataSource::deleteSelectedRuns() {
    if (inPreviewMode()) {
        QApplication::beep();
        return;
    }
    // Worked out before the selection is cleared, as it is the selected rows that name the records
    // and files.
    const RunLogDeletion deletion = RunLogDeletion::forRows(selectedRows());
    view_->clearSelection();
    store::ObjectContext* context = shell_.managedObjectContext();
    if (context && !deletion.records.isEmpty()) {
        // The rows go before their records can.
        QList<LogTreeNode*> remaining = shownRuns_;
        // A record and its node are the same object seen through two base classes, hence the cast
        // across from one to the other.
        for (model::AbstractRunLog* record : deletion.records)
            remaining.removeAll(dynamic_cast<LogTreeNode*>(record));
        showRuns(remaining);

        const Status saved = app::deleteRecordsWithFiles(
            shell_, *context,
            [&] {
                for (model::AbstractRunLog* record : deletion.records)
                    context->deleteObject(record);
            },
            deletion.files);
        if (!saved.ok()) {
            logMessage(
                QStringLiteral("The runs couldn't be deleted: %1").arg(saved.error().toString()));
            shell_.alerts().present({localizedString("The runs could not be deleted."),
                                     saved.error().description(),
                                     {localizedString("OK")}});
        }
    }
    // Runs after success and failure alike: the rows were taken out before the saving, so runs
    // that could not be deleted have to be read in again.
    reloadData();
}

} // namespace vorn::logs
