/*
 * Keeps the state of the running previews by script uuid and shows the one of the current script
 * as a row of the log's model. Showing it is asynchronous: the engine is asked for the top handles
 * of its tree, the answer is checked for staleness, and then the real row goes in, or a loading
 * row while the engine isn't answering. A user's choice travels the other way: it is checked
 * against the row's menu, sent to the engine, and written into the model once the engine accepted
 * it. Rows find their preview again through the calls object their remote item points to.
 */
#include "logs/preview/PreviewMode.h"

#include "core/ipc/EngineClient.h"
#include "core/model/BatchScript.h"
#include "core/util/Log.h"
#include "logs/reader/LogFilter.h"
#include "logs/tree/LogTreeModel.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

namespace vorn::logs {

namespace {
// The engine's own filter bits: every severity shown.
constexpr quint16 kEngineSeverityBits = 7;
} // namespace

// The state of one script's preview. Its calls object does double duty: the rows' remote items
// point to it, and its address tells which preview an item belongs to. The handle sets are kept
// per preview, so equal handles from two engines don't mix.
struct PreviewMode::Previewing {
    std::shared_ptr<const ipc::EngineClient> engine;
    std::unique_ptr<app::RemoteItemCalls> calls;
    // The items whose menu keeps Directory or Conflict after the user changed them.
    QSet<quint64> directories;
    QSet<quint64> conflicts;
    // The tops of the trees, once the engine named them: they stay while the preview does.
    std::optional<QList<quint64>> roots;
};

PreviewMode::PreviewMode(LogTreeModel& model, Hooks hooks, QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)) {}

// Defined here because destroying the map needs the complete Previewing type, which the header
// just declares.
PreviewMode::~PreviewMode() = default;

void PreviewMode::setView(QTreeView* view) {
    view_ = view;
}

// Null for no script as well as for one without a preview, so callers can pass the current script
// unchecked. The pointer is good until the script's entry is erased.
PreviewMode::Previewing* PreviewMode::previewingOf(const model::Script* script) {
    if (!script) return nullptr;
    const auto found = previewing_.find(script->uuid());
    return found == previewing_.end() ? nullptr : found->second.get();
}

// Compares addresses, not handles: two engines may use the same handle number. An item without
// calls matches no preview.
const PreviewMode::Previewing* PreviewMode::previewingFor(const app::RemoteItem& item) const {
    for (const auto& [uuid, previewing] : previewing_)
        if (item.calls == previewing->calls.get()) return previewing.get();
    return nullptr;
}

bool PreviewMode::isPreviewing(const QString& scriptUuid) const {
    return previewing_.count(scriptUuid) != 0;
}

bool PreviewMode::inPreviewMode() const {
    const model::Script* current = hooks_.currentScript();
    return current && isPreviewing(current->uuid());
}

void PreviewMode::enablePreviewModeForScript(model::Script& script,
                                             std::shared_ptr<const ipc::EngineClient> engine) {
    if (!engine) {
        logMessage(QStringLiteral("Invalid proxy"));
        return;
    }
    const QString uuid = script.uuid();
    if (uuid.isEmpty() || isPreviewing(uuid)) return;
    auto previewing = std::make_unique<Previewing>();
    // The calls object is made from the engine before the engine is moved into the entry below;
    // the other way round, the pointer read here would be null.
    previewing->calls =
        std::make_unique<app::RemoteItemCalls>(engine->bus(), engine->serviceName());
    previewing->engine = std::move(engine);
    previewing_.emplace(uuid, std::move(previewing));
    const model::Script* current = hooks_.currentScript();
    // A script that isn't shown is just registered; its row has to come from a later
    // insertPreviewItems.
    if (!current || current->uuid() != uuid) return;
    sendFilterToEngine();
    insertPreviewItems();
    hooks_.selectionChanged();
}

void PreviewMode::disablePreviewModeForScript(model::Script& script) {
    const QString uuid = script.uuid();
    if (uuid.isEmpty()) return;
    // Only the ending preview's row goes: another script's shown preview stays.
    const model::Script* current = hooks_.currentScript();
    if (current && current->uuid() == uuid) {
        // The row has to go before the entry is erased below: removePreviewItems does nothing for
        // a script that is no longer previewed, and the row's items point to the calls object that
        // the erasure destroys.
        removePreviewItems();
        hooks_.selectionChanged();
    }
    previewing_.erase(uuid);
}

void PreviewMode::sendFilterToEngine() {
    const Previewing* previewing = previewingOf(hooks_.currentScript());
    if (!previewing) return;
    const LogFilter& filter = currentLogFilter();
    // The severity bits are added to whatever the log filters by: action flags of 16 go out as 16
    // | 7 = 23. The log's own filter is left as it is.
    previewing->engine->setFilterWithString(
        filter.searchString, quint16(filter.actionFlags | kEngineSeverityBits), this,
        [](const Status& sent) {
            if (!sent)
                logMessage(QStringLiteral("exception sending filtering change to engine: %1")
                               .arg(sent.error().toString()));
        });
}

void PreviewMode::insertPreviewItems() {
    model::Script* current = hooks_.currentScript();
    Previewing* previewing = previewingOf(current);
    // A loading row doesn't count as a row already there, or the retry after the engine starts
    // answering would stop here.
    if (!previewing || (model_.previewRow() && !showsLoadingRow())) return;
    const QString uuid = current->uuid();
    const bool batch = dynamic_cast<model::BatchScript*>(current) != nullptr;
    // A new number makes earlier pending answers stale. If this request is number 5 and the row is
    // taken out meanwhile, the counter stands at 6 and answer 5 is dropped.
    const quint64 insertion = ++insertion_;
    // Known tops need no call, so the row goes in at once when the user comes back to this script.
    if (previewing->roots) return putPreviewRow(uuid, batch, *previewing->roots);
    // Captures the uuid and not the script or its preview, since either may be gone when the
    // answer comes. The uuid is compared besides the number because the shown script can change
    // without the counter moving.
    const auto take = [this, uuid, batch, insertion](const QList<quint64>& roots) {
        Previewing* now = previewingOf(hooks_.currentScript());
        // An answer for a preview no longer shown, or after the row was taken out again, is
        // no longer wanted.
        if (!now || insertion != insertion_ || hooks_.currentScript()->uuid() != uuid) return;
        // A handle of 0 means no tree, and a single 0 rejects a whole batch list. Nothing is
        // remembered in that case, so the next insertion asks again.
        if (roots.isEmpty() || roots.contains(0)) {
            // An engine that doesn't answer yet will: the preview shows it is loading and asks
            // again then. One that answered without a tree has none to show.
            if (now->calls->engineState() == app::RemoteItemCalls::EngineState::NotAnswering)
                putLoadingRow(*now);
            return;
        }
        now->roots = roots;
        putPreviewRow(uuid, batch, roots);
    };
    // A batch has one top per script in it and answers with a list; a single top is wrapped in a
    // list of one, so both answers take the same path.
    if (batch)
        previewing->calls->callFor<QList<qulonglong>>(
            QStringLiteral("previewRoots"), {}, this,
            [take](const QList<qulonglong>& roots) { take(QList<quint64>(roots.begin(), roots.end())); });
    else
        previewing->calls->callFor<qulonglong>(QStringLiteral("previewRoot"), {}, this,
                                               [take](qulonglong root) { take({root}); });
}

// The loading row is held weakly and compared with the model's row, so this turns false by itself
// once the row is removed or replaced.
bool PreviewMode::showsLoadingRow() const {
    const std::shared_ptr<LogTreeItem> loading = loadingRow_.lock();
    return loading && model_.previewRow() == loading.get();
}

void PreviewMode::putLoadingRow(Previewing& previewing) {
    // Connected before the check for an existing row, and possibly again after a retry without an
    // answer; the unique connection keeps one state change from being handled twice.
    connect(previewing.calls.get(), &app::RemoteItemCalls::engineStateChanged, this,
            &PreviewMode::engineStateChanged, Qt::UniqueConnection);
    if (model_.previewRow()) return;
    ipc::PreviewChildSummary none;
    std::shared_ptr<LogTreeItem> row = LogTreeItem::previewRow(
        app::RemoteItem{previewing.calls.get(), 0}, none, nullptr, model_.context());
    row->setHasMenu(false);
    row->setLoading(true);
    // Its rows are the real tree's, once the engine names its top.
    row->setChildrenBuilt();
    loadingRow_ = row;
    showRow(row);
}

// Reacts just to the engine of the shown preview: after the user selects another script, a signal
// from the earlier one's calls is ignored. It relies on sender(), so it must run as a slot and not
// be called directly.
void PreviewMode::engineStateChanged(app::RemoteItemCalls::EngineState state) {
    const Previewing* previewing = previewingOf(hooks_.currentScript());
    if (!showsLoadingRow() || !previewing || previewing->calls.get() != sender()) return;
    if (state == app::RemoteItemCalls::EngineState::Answering) insertPreviewItems();
    // A preview whose engine is gone has nothing to show.
    else if (state == app::RemoteItemCalls::EngineState::Gone) removePreviewItems();
}

// Expects a previewed uuid and at least one root, as both calls in insertPreviewItems ensure: at()
// throws for an unknown uuid, and first() needs an element.
void PreviewMode::putPreviewRow(const QString& uuid, bool batch, const QList<quint64>& roots) {
    // The loading row goes first, or the check below would take it for the preview and keep the
    // real row out.
    if (showsLoadingRow()) model_.removePreviewRow();
    if (model_.previewRow()) return;
    app::RemoteItemCalls* calls = previewing_.at(uuid)->calls.get();
    std::shared_ptr<LogTreeItem> row;
    if (batch) {
        QList<app::RemoteItem> items;
        for (quint64 root : roots)
            items.append(app::RemoteItem{calls, root});
        row = LogTreeItem::initBatchPreviewRootWithChildren(items, model_.context());
    } else {
        ipc::PreviewChildSummary summary;
        summary.handle = roots.first();
        row = LogTreeItem::previewRow(app::RemoteItem{calls, roots.first()}, summary, nullptr,
                                      model_.context());
        row->setPreviewScriptUuid(uuid);
    }
    // The top row offers no choice of action, and setObjectValue refuses rows without a menu.
    row->setHasMenu(false);
    showRow(row);
}

void PreviewMode::showRow(const std::shared_ptr<LogTreeItem>& row) {
    QItemSelectionModel* selection = view_ ? view_->selectionModel() : nullptr;
    // Read before the insertion, so that the preview row is selected just when nothing was
    // selected, and an existing selection isn't taken from the user.
    const bool hadSelection = selection && selection->hasSelection();
    model_.insertPreviewRow(row);
    hooks_.rowsChanged(false);
    if (selection && !hadSelection)
        selection->select(model_.index(0, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    hooks_.selectionChanged();
}

void PreviewMode::removePreviewItems() {
    // Counts up even when there is no row to remove: a request may still be pending, and its
    // answer must not bring the row back.
    ++insertion_;
    if (!inPreviewMode() || !model_.removePreviewRow()) return;
    // Without log rows below it, the preview row was the last one, and the log is reported empty
    // again.
    hooks_.rowsChanged(model_.rowCount() == 0);
    hooks_.selectionChanged();
}

// Takes the item and summary apart from any row, yet consults the same kept handles as menuForRow,
// so that both menus offer the same choices. An item of no known preview gets neither kept entry.
int PreviewMode::setUpMenu(QMenu& menu, const app::RemoteItem& item,
                           const ipc::PreviewChildSummary& summary,
                           const model::Script* runScript, qreal textSize) const {
    (void)textSize;
    const Previewing* previewing = previewingFor(item);
    const bool keepDirectory = previewing && previewing->directories.contains(item.handle);
    const bool keepConflict = previewing && previewing->conflicts.contains(item.handle);
    return fillPreviewActionMenu(
        menu, previewActionMenu(summary, runScript, keepDirectory, keepConflict));
}

PreviewMenu PreviewMode::menuForRow(const LogTreeItem& row) const {
    const Previewing* previewing = previewingFor(row.remoteItem());
    const quint64 handle = row.remoteItem().handle;
    return previewActionMenu(row.previewSummary(), row.runScript(),
                             previewing && previewing->directories.contains(handle),
                             previewing && previewing->conflicts.contains(handle));
}

void PreviewMode::setObjectValue(int tag, LogTreeItem& row) {
    if (!row.hasMenu()) return;
    // The lookup is const, but the kept handles are added to below; the entry itself isn't a const
    // object.
    auto* previewing = const_cast<Previewing*>(previewingFor(row.remoteItem()));
    if (!previewing) return;
    // The tag is checked against a freshly built menu, which refuses what the row doesn't offer
    // and also disabled entries: Error, or a copy from a root that lacks the item.
    const PreviewMenu menu = menuForRow(row);
    const PreviewMenuEntry* chosen = menu.entryWithTag(tag);
    if (!chosen || !chosen->enabled) return;
    const ipc::PreviewChildSummary& now = row.previewSummary();
    const qint32 action = previewMenuTag::actionOf(tag);
    // Tag 99 gives Copy from root 100 - 99 = 1. Tag 2 gives Delete and leaves the winning root as
    // it was, so changing from one root to another still differs from the current choice although
    // the action is Copy both times.
    const quint8 root = previewMenuTag::isCopy(tag) ? previewMenuTag::rootOf(tag) : now.masterCopyIdx;
    if (action == now.action && root == now.masterCopyIdx) return;
    const quint64 handle = row.remoteItem().handle;
    // Choices that only a planned directory or conflict offers stay offered after a change.
    if (menu.entryWithTag(previewMenuTag::kDirectory)) previewing->directories.insert(handle);
    // The menu is asked, not the item's action, so an entry kept from an earlier change counts
    // too. Handles are not taken out again while the preview lasts.
    if (menu.entryWithTag(previewMenuTag::kConflict)) previewing->conflicts.insert(handle);
    if (view_) view_->collapse(model_.indexFor(&row));
    const app::RemoteItem item = row.remoteItem();
    // The engine answers later, when the row may be gone; a weak handle lets the answer find that
    // out without keeping the row alive.
    std::weak_ptr<LogTreeItem> chosenRow = row.keptHandle();
    if (action != previewMenuTag::kCopy) return sendAction(item, chosenRow, action, root);
    if (!item.calls) return;
    // The action goes only once the engine took the root: a copy is counted from its root.
    item.calls->call(QStringLiteral("userSetMasterCopyIdx"),
                     {QVariant::fromValue(qulonglong(item.handle)), QVariant::fromValue<uchar>(root)},
                     this, [this, item, chosenRow, action, root](std::optional<QVariantList> taken) {
                         // If the engine didn't take the root, the action isn't sent and the row
                         // keeps showing its former choice.
                         if (taken) sendAction(item, chosenRow, action, root);
                     });
}

// The last step for copies and other actions alike. The root isn't sent here; it is passed on so
// that the model can record it together with the action.
void PreviewMode::sendAction(app::RemoteItem item, std::weak_ptr<LogTreeItem> row, qint32 action,
                             quint8 root) {
    if (!item.calls) return;
    item.calls->call(
        QStringLiteral("userSetAction"),
        {QVariant::fromValue(qulonglong(item.handle)), QVariant::fromValue(action)}, this,
        [this, row, action, root](std::optional<QVariantList> taken) {
            // With the row gone there is nothing left to update, though the engine has taken the
            // choice.
            const std::shared_ptr<LogTreeItem> chosen = row.lock();
            if (!taken || !chosen) return;
            // The model changes before the signal, so that listeners read the new action from the
            // row. The locked pointer keeps the row alive while they run, not afterwards.
            model_.takeUserChoice(*chosen, action, root);
            emit choiceTaken(chosen.get());
            // With several rows selected the inspector shows them all, not this one's numbers.
            if (!view_ || view_->selectionModel()->selectedRows().size() <= 1)
                hooks_.selectionChanged();
        });
}

} // namespace vorn::logs
