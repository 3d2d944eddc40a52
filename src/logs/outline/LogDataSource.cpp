/*
 * Keeps the outline of the current script's runs in step with the store and lets a preview's rows
 * stand above them. A reload fetches the scripts, refreshes runs and roots, validates the runs if
 * asked, and hands the list to showRuns, which either syncs the rows in place or rebuilds them and
 * carries over what was selected and expanded. Started runs, finished runs and a timer lead into
 * the same path. The model and the preview mode ask back through callbacks set up in the
 * constructor.
 */
#include "logs/outline/LogDataSource.h"

#include "app/base/AppDefaults.h"
#include "app/base/AppShell.h"
#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/panes/InspectorPane.h"
#include "core/ipc/EngineClient.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"
#include "logs/preview/PreviewActionColumn.h"
#include "logs/preview/PreviewMode.h"
#include "logs/reader/RunLogReading.h"
#include "logs/reader/RunValidation.h"
#include "logs/tree/LogOutlineView.h"
#include "logs/tree/LogTreeModel.h"
#include "widgets/OverlayScrollView.h"

#include <QApplication>
#include <QSet>

#include <algorithm>
#include <exception>

namespace vorn::logs {

namespace {

// Refreshes a root and the roots it holds from the store, keeping what the user changed. Each
// once: in a damaged store a root may contain itself.
void reloadRootSubtree(store::ObjectContext& context, model::Root& root) {
    QSet<const model::Root*> reached{&root};
    QList<model::Root*> pending{&root};
    while (!pending.isEmpty()) {
        model::Root* next = pending.takeFirst();
        // The refresh comes before the contained roots are read, so the walk follows the list as
        // the store now has it. If A holds B and B holds A, each is refreshed once and the queue
        // runs empty.
        context.refresh(next, true);
        for (model::Root* contained : next->containedRootsArray())
            if (!reached.contains(contained)) {
                reached.insert(contained);
                pending.append(contained);
            }
    }
}

} // namespace

LogDataSource::LogDataSource(app::AppShell& shell, QObject* parent)
    : QObject(parent), shell_(shell) {
    const UserDefaults& defaults = UserDefaults::standard();
    filter_.showSuccess = defaults.boolValue(app::defaultsKey::kShowSuccess);
    filter_.showWarning = defaults.boolValue(app::defaultsKey::kShowWarning);
    filter_.showError = defaults.boolValue(app::defaultsKey::kShowError);
    filter_.actionFlags = quint16(defaults.integerValue(app::defaultsKey::kFilteredActions));
    // Put in force before the model and the view are made, so that they start under the stored
    // switches.
    setCurrentLogFilter(filter_);

    // The model gets these callbacks before the view and the preview mode exist, which is why
    // those that need them test the pointer first.
    LogTreeContext context;
    context.inPreviewMode = [this] { return inPreviewMode(); };
    context.isKeyWindow = [this] { return view_ && view_->window()->isActiveWindow(); };
    context.scriptStatus = [this](const QString& uuid) {
        return shell_.runQueue().scriptStatus(uuid);
    };
    context.palette = [this] { return view_ ? view_->palette() : QApplication::palette(); };
    context.scriptWithUuid = [this](const QString& uuid) -> model::Script* {
        for (model::Script* script : shell_.scripts().arrangedObjects())
            if (script->uuid() == uuid) return script;
        return nullptr;
    };
    model_ = std::make_unique<LogTreeModel>(std::move(context));
    connect(&shell_.scripts(), &app::ScriptsController::contentChanged, model_.get(),
            &LogTreeModel::forgetPreviewScripts);

    scrollView_ = new widgets::OverlayScrollView;
    scrollView_->setObjectName(QStringLiteral("logScrollView"));
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setFrameShape(QFrame::NoFrame);
    view_ = new LogOutlineView;
    view_->setObjectName(QStringLiteral("logOutline"));
    view_->setModel(model_.get());
    view_->fitColumnToContents(1, 150);
    view_->setSpanQuery([this](const QModelIndex& index) { return spanForColumn(index); });
    scrollView_->setWidget(view_);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LogDataSource::selectionDidChange);
    connect(view_, &LogOutlineView::deleteRequested, this, &LogDataSource::deleteSelectedRuns);
    connect(view_, &LogOutlineView::inspectorRequested, this, &LogDataSource::showInspector);
    // The preview mode reaches back through these hooks. A change of its rows calls for a new look
    // at the overlay, since preview rows can fill an empty outline or leave it empty again.
    PreviewMode::Hooks hooks;
    hooks.currentScript = [this] { return shell_.currentScript(); };
    hooks.selectionChanged = [this] { selectionDidChange(); };
    hooks.rowsChanged = [this](bool) { updateOverlay(); };
    previewMode_ = std::make_unique<PreviewMode>(*model_, std::move(hooks));
    previewMode_->setView(view_);
    auto* actions = new PreviewActionColumn(*previewMode_, view_);
    actions->setDataCell(view_->itemDelegate());
    view_->setItemDelegateForColumn(1, actions);
    // No runs are loaded yet, so this puts up the text for an empty outline.
    updateOverlay();

    updateTimer_.setInterval(kBackgroundCheckIntervalMs);
    connect(&updateTimer_, &QTimer::timeout, this, &LogDataSource::findNewBackgroundRuns);
    updateTimer_.start();
}

LogDataSource::~LogDataSource() {
    updateTimer_.stop();
    // The view goes first: it reads the model while it goes.
    delete scrollView_.data();
    // The switches were this window's: once it is gone, what reads them sees everything shown
    // again instead of a filter no one can change any more.
    setCurrentLogFilter(LogFilter());
}

// The widget goes with this object: the destructor deletes it.
QWidget* LogDataSource::widget() {
    return scrollView_;
}

void LogDataSource::setInspector(app::InspectorPane* inspector) {
    inspector_ = inspector;
}

// The model's callback may ask before the constructor has made previewMode_; the answer is then
// no.
bool LogDataSource::inPreviewMode() const {
    return previewMode_ && previewMode_->inPreviewMode();
}

void LogDataSource::reloadData() {
    reloadWithValidation(true);
}

void LogDataSource::reloadDataWithNoValidation() {
    reloadWithValidation(false);
}

// Enough when the list of runs is the same and only their contents changed; a changed list has to
// go through showRuns.
void LogDataSource::reloadOutline() {
    model_->syncRows();
    view_->viewport()->update();
}

void LogDataSource::deselectAll() {
    view_->clearSelection();
}

// Gives the script's undeleted runs, newest first, after rereading the script. The old list is
// taken ahead of the refresh so the two can be compared: if it held A and B and the store now has
// only B, A is deleted from the context. Without a context nothing is refreshed or deleted, and
// the runs in memory are returned.
QList<model::AbstractRunLog*> LogDataSource::refreshedRuns(model::Script& script) {
    store::ObjectContext* context = shell_.managedObjectContext();
    const QList<model::AbstractRunLog*> before = script.runLogs();
    if (context) context->refresh(&script, true);
    QList<model::AbstractRunLog*> runs;
    for (model::AbstractRunLog* run : script.runLogs())
        if (!run->isDeleted()) runs << run;
    // Runs the engine pruned from the store go from here too.
    for (model::AbstractRunLog* run : before)
        if (context && !runs.contains(run) && !run->isDeleted()) context->deleteObject(run);
    // Stable, so runs with the same start time keep the order the script gives them.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const model::AbstractRunLog* a, const model::AbstractRunLog* b) {
                         return a->startTime() > b->startTime();
                     });
    return runs;
}

// With no current script the list stays empty, and showRuns clears the outline of runs.
void LogDataSource::reloadWithValidation(bool validate) {
    shell_.scripts().fetch();
    QList<LogTreeNode*> runs;
    if (model::Script* script = shell_.currentScript()) {
        const QList<model::AbstractRunLog*> records = refreshedRuns(*script);
        store::ObjectContext* context = shell_.managedObjectContext();
        if (auto* runScript = dynamic_cast<model::RunScript*>(script); runScript && context)
            for (model::Root* root : runScript->rootsArray())
                reloadRootSubtree(*context, *root);
        for (model::AbstractRunLog* record : records) {
            if (validate) validateRun(*record);
            // A record that isn't also a tree node can't be a row and is left out.
            if (auto* node = dynamic_cast<LogTreeNode*>(record)) runs << node;
        }
    }
    showRuns(runs);
    selectionDidChange();
}

// The same nodes in the same order only have their rows synced; any difference, even of order
// alone, rebuilds the top level. The rebuild keeps the selection quiet, so callers must call
// selectionDidChange afterwards.
void LogDataSource::showRuns(const QList<LogTreeNode*>& runs) {
    if (runs == shownRuns_) {
        reloadOutline();
        updateOverlay();
        return;
    }
    // Both sets are read before setTopNodes, while the old rows are still there.
    const QSet<LogTreeNode*> selected = selectedNodes();
    const QSet<LogTreeNode*> expanded = expandedNodes();
    shownRuns_ = runs;
    // A run that stays listed passes here at each rebuild. Without UniqueConnection it would be
    // connected again, and one request would call selectionDidChange several times.
    for (LogTreeNode* node : runs)
        if (auto* run = dynamic_cast<RunLogReading*>(node))
            connect(run, &RunLogReading::selectionChangeRequested, this,
                    &LogDataSource::selectionDidChange, Qt::UniqueConnection);
    {
        // With signals on, the states between the old rows and the restored selection would go out
        // as changes of the user's selection.
        const QSignalBlocker quiet(view_->selectionModel());
        model_->setTopNodes(runs);
        // What was unfolded and selected must be found at once to be so again.
        const LogTreeModel::AllRowsAtOnce atOnce(*model_);
        expandNodes(expanded);
        selectNodes(selected);
    }
    // The runs' rows were made again; a shown preview keeps its place above them.
    previewMode_->insertPreviewItems();
    updateOverlay();
    // Listeners to the selection model heard nothing of what was restored, so the whole view is
    // repainted.
    view_->viewport()->update();
}

// Preview rows count too, so the text also goes away when a preview is shown for a script without
// runs.
void LogDataSource::updateOverlay() {
    if (model_->rowCount() == 0)
        scrollView_->setOverlay(localizedString("No run logs available"));
    else
        scrollView_->setOverlay(std::nullopt);
}

// Looks only at the runs the script already holds, without a refresh. A uuid that isn't among
// them, or whose record is deleted or no tree node, is ignored.
void LogDataSource::runStarted(const QString& runUuid) {
    model::Script* script = shell_.currentScript();
    if (!script) return;
    const QList<model::AbstractRunLog*> records = script->runLogs();
    const auto found = std::find_if(records.begin(), records.end(), [&](auto* record) {
        return record->uuid() == runUuid && !record->isDeleted();
    });
    auto* node = found == records.end() ? nullptr : dynamic_cast<LogTreeNode*>(*found);
    if (!node) return;
    // A run already listed gets no second row, but its record is read again: a previewed
    // run's has been shown since the preview began.
    if (shownRuns_.contains(node)) {
        model_->rereadRun(runUuid);
        return;
    }
    // A copy is changed, not shownRuns_ itself: showRuns compares the two and would otherwise find
    // them equal and skip the rebuild. Prepending keeps the newest first, so B, A becomes C, B, A.
    QList<LogTreeNode*> runs = shownRuns_;
    runs.prepend(node);
    showRuns(runs);
    selectionDidChange();
}

// Rereads the finished run's record before the reload, so that validation sees what the store now
// holds. If nothing is selected afterwards the top row is; a selection that was restored is left
// alone.
void LogDataSource::runCompleted(const QString& runUuid) {
    store::ObjectContext* context = shell_.managedObjectContext();
    // This loop must be over before reloadData, which may replace shownRuns_.
    for (LogTreeNode* node : std::as_const(shownRuns_)) {
        auto* record = dynamic_cast<model::AbstractRunLog*>(node);
        if (!record) {
            logMessage(QStringLiteral("missing top-level log item. Skipping."));
            continue;
        }
        if (context && record->uuid() == runUuid) context->refresh(record, false);
    }
    reloadData();
    if (!view_->selectionModel()->hasSelection() && model_->rowCount() > 0)
        view_->selectionModel()->select(model_->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
}

void LogDataSource::findNewBackgroundRuns() {
    // An exception must not leave a slot called from Qt's event loop, so a failed check is logged
    // and the next tick tries again.
    try {
        // While a preview row is at the top, the check is put off and nothing is refreshed beneath
        // it.
        if (model_->rowCount() > 0 && model_->rowAt(model_->index(0, 0))->isPreviewItem()) return;
        model::Script* script = shell_.currentScript();
        if (!script) return;
        // Collected before refreshedRuns, which changes what runLogs() gives. Sets are compared,
        // so {A, B} against {B, C} reloads though both hold two runs, while a mere change of order
        // doesn't.
        QSet<model::AbstractRunLog*> before;
        for (model::AbstractRunLog* run : script->runLogs())
            if (!run->isDeleted()) before.insert(run);
        const QList<model::AbstractRunLog*> now = refreshedRuns(*script);
        // A run under way can change while the set of runs stays the same, so it calls for a
        // reload at each tick.
        const bool anyInProgress =
            std::any_of(shownRuns_.begin(), shownRuns_.end(), [](LogTreeNode* node) {
                auto* record = dynamic_cast<model::AbstractRunLog*>(node);
                return record && record->result() == model::kRunResultInProgress;
            });
        if (anyInProgress || before != QSet<model::AbstractRunLog*>(now.begin(), now.end()))
            reloadDataWithNoValidation();
    } catch (const std::exception& e) {
        logMessage(
            QStringLiteral("Error finding background runs: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The shared pointer to the engine is handed on to the preview mode; this object keeps none.
void LogDataSource::enablePreviewModeForScript(model::Script& script,
                                               std::shared_ptr<const ipc::EngineClient> engine) {
    previewMode_->enablePreviewModeForScript(script, std::move(engine));
}

void LogDataSource::disablePreviewModeForScript(model::Script& script) {
    previewMode_->disablePreviewModeForScript(script);
}

} // namespace vorn::logs
