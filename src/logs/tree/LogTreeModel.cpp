/*
 * Serves a log outline to Qt's item views: data nodes (runs, batches and what lies below them) and
 * the preview trees of an engine. Rows are built lazily, when the view first asks for a row's
 * count or an index below it; after that, changes go in through the begin/end calls. Log rows are
 * kept in step with the filter by comparing the rows shown with those wanted, on signals of the
 * runs and on a timer while a run is being read. Preview rows come in pages asked of the engine;
 * each asking has a number, and a reply counts only while its row lives and its number is the
 * row's latest. A page's rows stay as plain facts in their folder's block, become objects on
 * demand and are given back later, so much of the code takes care to answer from the facts.
 */
#include "logs/tree/LogTreeModel.h"

#include "app/roots/RootLabelLooks.h"
#include "core/codes/Reasons.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/model/AbstractRunLog.h"
#include "core/store/ObjectContext.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/ChildrenSort.h"
#include "logs/tree/PreviewPageFacts.h"

#include <QApplication>
#include <QBrush>
#include <QLinearGradient>
#include <QSize>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace vorn::logs {

namespace {

// Column 0 shows the name, icon and oval colour, column 1 the result counts, aligned right.
constexpr int kColumns = 2;
// The fewest preview rows that go in at once: a page. The view lays every row of an unfolded
// folder out again after each insert, so a folder's rows go in in batches that double (each at
// least as many rows as are in), and a folder of 100,000 is laid out a few times, not fifty.
constexpr int kPreviewRowsPerTurn = int(ipc::kPreviewChildrenPageRows);
// Marks the internal id of a block row's index, which is its folder's address: rows are
// aligned, so the lowest bit of an object's address is free.
constexpr quintptr kBlockRow = 1;

// Wants a background that is not none: without a colour the gradient is read unchecked. The
// gradient runs from 0 to the height, so it needs the height of the very row it is painted for.
QBrush brushFor(const RowBackground& background, qreal height) {
    if (background.color) return QBrush(*background.color);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setStops(background.gradient->qtStops());
    return QBrush(gradient);
}

std::shared_ptr<LogTreeItem> makeRow(LogTreeNode* node, LogTreeItem* parent,
                                     const std::shared_ptr<const LogTreeContext>& context) {
    return LogTreeItem::forNode(node, parent, context);
}

} // namespace

// All rows share the one const context made here. The follow timer is only set up, not started:
// build() starts it once it meets a run that is still being read.
LogTreeModel::LogTreeModel(LogTreeContext context, QObject* parent)
    : QAbstractItemModel(parent),
      context_(std::make_shared<const LogTreeContext>(std::move(context))) {
    ipc::registerPreviewChildSummary();
    follow_.setInterval(kFollowIntervalMs);
    connect(&follow_, &QTimer::timeout, this, &LogTreeModel::followLiveRuns);
    connect(&fillTimer_, &QTimer::timeout, this, &LogTreeModel::fillSlices);
    connect(&app::RootLabelLooks::shared(), &app::RootLabelLooks::labelsSeen, this,
            &LogTreeModel::relabelRows);
}

LogTreeModel::~LogTreeModel() = default;

// Replaces every top row, a preview row included, within one model reset. The per-row records go
// along with the rows, as they are keyed to rows or runs of the old outline.
void LogTreeModel::setTopNodes(const QList<LogTreeNode*>& nodes) {
    beginResetModel();
    tops_.clear();
    filteredAt_.clear();
    fills_.clear();
    readyPreviewRows_.clear();
    for (LogTreeNode* node : nodes) {
        tops_.push_back(makeRow(node, nullptr, context_));
        watch(node);
        // A batch's members send their own signals, so they are watched now, before their rows are
        // built. watch() passes over nodes that are no runs and runs it already knows.
        if (auto* batch = dynamic_cast<BatchRunLogReading*>(node))
            for (LogTreeNode* member : batch->treeChildren())
                watch(member);
    }
    endResetModel();
}

void LogTreeModel::setPreviewRoot(app::RemoteItem root) {
    beginResetModel();
    tops_.clear();
    filteredAt_.clear();
    fills_.clear();
    readyPreviewRows_.clear();
    ipc::PreviewChildSummary summary;
    // Read before the root is moved into the row below.
    summary.handle = root.handle;
    tops_.push_back(LogTreeItem::previewRow(std::move(root), summary, nullptr, context_));
    endResetModel();
    // Asked only after the reset is over, so that an answer finds a row that already has an index
    // and rowChanged() can report it.
    requestTreeTops(*tops_.front());
}

// Keeps the rule that there is at most one preview row and that it is the first top row: a null
// row, or a second preview, is turned away without a word.
void LogTreeModel::insertPreviewRow(std::shared_ptr<LogTreeItem> row) {
    if (!row || previewRow()) return;
    beginInsertRows({}, 0, 0);
    tops_.insert(tops_.begin(), row);
    endInsertRows();
    requestTreeTops(*row);
}

// Answers to questions still on their way hold the row weakly, so they come to nothing once its
// last owner lets it go.
bool LogTreeModel::removePreviewRow() {
    if (!previewRow()) return false;
    beginRemoveRows({}, 0, 0);
    tops_.erase(tops_.begin());
    endRemoveRows();
    return true;
}

// Looks at the first top row alone, which is where both setPreviewRoot() and insertPreviewRow()
// put it.
LogTreeItem* LogTreeModel::previewRow() const {
    return !tops_.empty() && tops_.front()->isPreviewItem() ? tops_.front().get() : nullptr;
}

// The found script is kept by the top of each tree: the preview row itself, or the members under a
// batch's top row. Rows further down read it from there and need no visit.
void LogTreeModel::forgetPreviewScripts() {
    LogTreeItem* top = previewRow();
    if (!top) return;
    top->forgetPreviewScript();
    for (const auto& member : top->children())
        if (member->isPreviewTreeTop()) member->forgetPreviewScript();
}

// Asks the engine what only the tops of trees need. For a batch these are the members' rows, as
// its top row merely stands for the first of them.
void LogTreeModel::requestTreeTops(LogTreeItem& row) {
    QList<LogTreeItem*> tops;
    if (row.isBatchPreviewTop())
        for (const auto& member : row.children())
            tops.append(member.get());
    else tops.append(&row);
    for (LogTreeItem* top : tops) {
        // The answer may come after the row has gone, so the callbacks hold it weakly and look
        // again.
        std::weak_ptr<LogTreeItem> asked = top->weak_from_this();
        if (top->previewScriptUuid().isEmpty())
            top->remoteItem().callFor<QVariantMap>(
                QStringLiteral("script"), {}, this, [asked](const QVariantMap& script) {
                    if (const std::shared_ptr<LogTreeItem> row = asked.lock())
                        row->setPreviewScriptUuid(
                            script.value(ipc::kPreviewScriptUUIDKey).toString());
                });
        // Only a batch member has a parent here; a single preview's top row is not asked for its
        // display name.
        if (top->parent())
            top->remoteItem().callFor<QString>(
                QStringLiteral("displayName"), {}, this, [this, asked](const QString& name) {
                    const std::shared_ptr<LogTreeItem> row = asked.lock();
                    if (!row || name.isEmpty()) return;
                    // The summary is read afresh when the answer comes, so that only the name
                    // changes and anything set in the meantime stays.
                    ipc::PreviewChildSummary summary = row->previewSummary();
                    summary.displayName = name;
                    row->setPreviewSummary(std::move(summary));
                    rowChanged(*row);
                });
    }
}

// Looks among the top rows only, so a run shown inside a batch is not found by its uuid. The
// search goes on after a match, as the same run may stand at the top more than once; the result
// says whether any was found.
bool LogTreeModel::rereadRun(const QString& runUuid) {
    bool found = false;
    for (const auto& top : tops_) {
        auto* run = dynamic_cast<model::AbstractRunLog*>(top->dataItem());
        if (!run || run->uuid() != runUuid || !run->context()) continue;
        // A run with a reader is refreshed through it; one without is refreshed straight in its
        // object context.
        if (RunLogReading* reading = top->runLog()) reading->refreshFromStoreAndSetInProgress();
        else run->context()->refresh(run, false);
        rowChanged(*top);
        found = true;
    }
    return found;
}

// Records the user's choice here without asking the engine. The rows below described the outcome
// of the former action, so they are dropped and asked for again when next needed.
void LogTreeModel::takeUserChoice(LogTreeItem& row, qint32 action, quint8 masterCopyIdx) {
    ipc::PreviewChildSummary summary = row.previewSummary();
    summary.action = action;
    summary.masterCopyIdx = masterCopyIdx;
    summary.userDidSetAction = true;
    summary.reasonCode = reason::kChosenByUser;
    if (row.childCount() > 0) {
        const QModelIndex parentIndex = indexFor(&row);
        // The range covers objects and block rows alike: with one hidden-items row and 200 block
        // rows, childCount() is 201 and rows 0 to 200 go.
        beginRemoveRows(parentIndex, 0, row.childCount() - 1);
        row.dropChildren();
        endRemoveRows();
    } else {
        // Needed even with no rows in: it makes the row count as not built, so that a page still
        // on its way is refused by insertPreviewRows().
        row.dropChildren();
    }
    row.setPreviewSummary(std::move(summary));
    rowChanged(row);
}

// Starts or resumes the loading of a preview row's children. It is const because build() calls it
// from the view's const questions; the rows themselves come later, by proper inserts.
void LogTreeModel::requestPreviewChildren(LogTreeItem& row) const {
    row.setLoading(true);
    auto* self = const_cast<LogTreeModel*>(this);
    // Many folders share one calls object; the unique connection keeps its signal from arriving
    // once per folder.
    if (app::RemoteItemCalls* calls = row.remoteItem().calls)
        connect(calls, &app::RemoteItemCalls::engineStateChanged, self,
                &LogTreeModel::engineStateChanged, Qt::UniqueConnection);
    emit self->previewChildrenRequested(&row);
    // Asked again after the engine left a page unanswered, the rows go on from those in.
    const int first = previewChildCount(row);
    // The counter only rises, so a later asking for the same row outdates every page still on its
    // way for an earlier one.
    self->pageAsks_[&row] = ++self->pageAsk_;
    self->askPreviewPage(row, first, self->pageAsk_);
    // The hidden count is asked for tops of trees only, which have no menu, and only when loading
    // begins: a resumed loading has had its chance to ask already.
    if (row.hasMenu() || first > 0) return;
    std::weak_ptr<LogTreeItem> asked = row.weak_from_this();
    row.remoteItem().callFor<uint>(QStringLiteral("scriptNumPreviewItemsHidden"), {}, self,
                                   [self, asked](uint hidden) {
                                       if (const std::shared_ptr<LogTreeItem> row = asked.lock())
                                           self->showHiddenCount(*row, hidden);
                                   });
}

// Counts the engine's rows alone, which gives the offset of the next page. A hidden-items row
// above 400 block rows makes childCount() 401, but the next page starts at 400.
int LogTreeModel::previewChildCount(const LogTreeItem& row) {
    return int(std::count_if(row.children().begin(), row.children().end(),
                             [](const auto& child) { return child->isPreviewItem(); })) +
           (row.block() ? row.block()->size() : 0);
}

// Asks for one page from the engine's row `first` on. The reply goes to takePreviewPage() only if
// the row lives and `ask` is still its current number.
void LogTreeModel::askPreviewPage(LogTreeItem& row, int first, quint64 ask) {
    const app::RemoteItem& item = row.remoteItem();
    std::weak_ptr<LogTreeItem> asked = row.weak_from_this();
    const auto take = [this, asked, first, ask](std::optional<QVariantList> values) {
        const std::shared_ptr<LogTreeItem> row = asked.lock();
        // Pages of an earlier asking (the row's rows were dropped and asked for again since)
        // are not wanted.
        if (!row) return;
        const auto current = pageAsks_.find(row.get());
        if (current == pageAsks_.end() || current->second != ask) return;
        takePreviewPage(*row, first, ask, std::move(values));
    };
    if (!item.calls) {
        // With nobody to ask, the empty answer is queued rather than given at once: this may run
        // inside index() or rowCount(), where rows must not change under the view.
        QMetaObject::invokeMethod(this, [take] { take(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    item.calls->call(QStringLiteral("childrenPage"),
                     {QVariant::fromValue(qulonglong(item.handle)), QVariant::fromValue(uint(first)),
                      QVariant::fromValue(uint(ipc::kPreviewChildrenPageRows))},
                     this, take);
}

// Sorts a reply into three cases: no answer from an engine that has stopped answering, which waits
// for engineStateChanged(); an error or an unreadable page, which adds no rows; and a good page,
// whose facts are passed on.
void LogTreeModel::takePreviewPage(LogTreeItem& row, int first, quint64 ask,
                                   std::optional<QVariantList> values) {
    // An engine that answered, if only with an error, is answering; one that isn't left this
    // page unanswered: the rows from it on are still to come, and those made meanwhile go in.
    const app::RemoteItemCalls* calls = row.remoteItem().calls;
    if (!values && calls &&
        calls->engineState() == app::RemoteItemCalls::EngineState::NotAnswering) {
        // The rows gathered so far follow those already in without a gap, so they can be shown;
        // the next asking then starts after them.
        insertReadyPreviewRows(row, ask);
        unanswered_.push_back(row.weak_from_this());
        return;
    }
    PreviewPage page;
    page.first = first;
    page.ask = ask;
    // Rows of an engine that failed to answer, or answered with a page that is refused, stay
    // as they were.
    const auto bytes = values && values->size() == 1
                           ? ipc::RemoteService::fromDBusValue<QByteArray>(values->at(0))
                           : std::nullopt;
    if (bytes) {
        Result<PreviewPageFacts> facts = previewPageFacts(*bytes, row.remoteItem().calls);
        if (facts) {
            page.rows = std::move(facts->rows);
            // Row counts in the model are ints, so a larger total is cut to the greatest int.
            page.total = int(std::min<quint32>(facts->total, quint32(INT_MAX)));
            // With first 400, 200 rows and a total of 1000, 600 is less than 1000 and more follow.
            // An empty page ends the loading whatever the total says, else the same place would be
            // asked for again and again. The sum is taken in 64 bits so that it can't overflow.
            page.more = !page.rows.empty() &&
                        qint64(first) + qint64(page.rows.size()) < qint64(facts->total);
        } else {
            qWarning("%s", qPrintable(facts.error().toString()));
        }
    }
    insertPreviewRows(row, std::move(page));
}

// Gathers pages until enough rows are ready for one insert, and asks for the next page meanwhile.
// The row stays marked as loading until the last page is in or a page no longer fits.
void LogTreeModel::insertPreviewRows(LogTreeItem& row, PreviewPage page) {
    ReadyPreviewRows& ready = readyPreviewRows_[&row];
    // Rows left from an earlier asking are thrown away, so that two askings never mix in one
    // batch.
    if (ready.ask != page.ask) ready = ReadyPreviewRows{page.ask, {}};
    // A row whose rows were dropped meanwhile (the user set its action) takes none, nor do rows
    // that no longer follow the rows in.
    const int in = previewChildCount(row);
    // The last test keeps the rows free of gaps and repeats: with 200 rows in and 200 ready, only
    // a page that starts at 400 may follow.
    if (!row.childrenBuilt() || !row.isExpandable() || !indexFor(&row).isValid() ||
        in + qsizetype(ready.rows.size()) != page.first) {
        // Giving up forgets the number too, so later replies to this asking are ignored; the rows
        // already in stay.
        readyPreviewRows_.erase(&row);
        pageAsks_.erase(&row);
        row.setLoading(false);
        return rowChanged(row);
    }
    if (!page.rows.empty()) {
        // The folder's block takes no more room than it needs once all are in.
        row.reserveBlock(page.total);
        ready.rows.reserve(ready.rows.size() + page.rows.size());
        std::move(page.rows.begin(), page.rows.end(), std::back_inserter(ready.rows));
    }
    // The engine describes the next page while this one goes in.
    if (page.more)
        askPreviewPage(row, page.first + int(page.rows.size()), page.ask);
    // `in` is the count before this insert. With pages of P rows, batches of P, P, 2P and 4P go
    // in, each once as many rows are ready as are in already. The last page goes in whatever its
    // size.
    if (!page.more || qsizetype(ready.rows.size()) >= std::max<qsizetype>(kPreviewRowsPerTurn, in))
        insertReadyPreviewRows(row, page.ask);
    // The row reads as it did until its last rows are in: telling the view would have it
    // measure the row again.
    if (page.more) return;
    pageAsks_.erase(&row);
    row.setLoading(false);
    rowChanged(row);
}

// Moves the gathered facts into the folder's block as one insert. The entry leaves the map first,
// so the batch can't go in twice; rows of another asking, or of a folder without an index, are
// discarded.
void LogTreeModel::insertReadyPreviewRows(LogTreeItem& row, quint64 ask) {
    const auto found = readyPreviewRows_.find(&row);
    if (found == readyPreviewRows_.end()) return;
    std::vector<PreviewRowFacts> rows = std::move(found->second.rows);
    const bool current = found->second.ask == ask;
    readyPreviewRows_.erase(found);
    const QModelIndex parentIndex = indexFor(&row);
    if (rows.empty() || !current || !parentIndex.isValid()) return;
    // New rows go behind everything there, a hidden-items row included, which is why this is
    // childCount() and not the engine's offset.
    const int at = row.childCount();
    beginInsertRows(parentIndex, at, at + int(rows.size()) - 1);
    for (PreviewRowFacts& facts : rows)
        row.appendBlockRow(std::move(facts));
    endInsertRows();
}

// Takes up the rows that were left waiting, once their engine answers again or is in some other
// state. Only rows of the calls object that sent the signal are touched.
void LogTreeModel::engineStateChanged(app::RemoteItemCalls::EngineState state) {
    if (state == app::RemoteItemCalls::EngineState::NotAnswering) return;
    const auto* calls = qobject_cast<app::RemoteItemCalls*>(sender());
    std::vector<std::shared_ptr<LogTreeItem>> again;
    // The waiting rows leave the list before any is asked again, since an asking that fails anew
    // puts its row back. The strong pointers in `again` keep them alive through the loop below.
    std::erase_if(unanswered_, [&](const std::weak_ptr<LogTreeItem>& weak) {
        const std::shared_ptr<LogTreeItem> row = weak.lock();
        if (!row) return true;
        if (row->remoteItem().calls != calls) return false;
        again.push_back(row);
        return true;
    });
    for (const std::shared_ptr<LogTreeItem>& row : again) {
        // A row whose rows were dropped meanwhile (the user set its action) asks nothing.
        if (state == app::RemoteItemCalls::EngineState::Answering && row->childrenBuilt() &&
            row->isExpandable()) {
            requestPreviewChildren(*row);
            continue;
        }
        // There is nothing more to wait for: the rows already in stay and the row stops showing as
        // loading.
        pageAsks_.erase(row.get());
        row->setLoading(false);
        rowChanged(*row);
    }
}

// Connects a run's signals once, however often its node is shown or set again; nodes that are no
// runs are passed over.
void LogTreeModel::watch(LogTreeNode* node) {
    auto* run = dynamic_cast<RunLogReading*>(node);
    if (!run || watched_.contains(run)) return;
    watched_.insert(run);
    // By the time this signal comes the run is mostly torn down, so the pointer serves as a key
    // only. Taking it out lets a new run at the same address be watched.
    connect(run, &QObject::destroyed, this, [this, run] { watched_.remove(run); });
    // Only the run's row: its rows follow on the timer, which is often enough for the eye;
    // but a run that shows no rows yet is filtered at once, so its first rows show as soon as
    // they are read.
    connect(run, &RunLogReading::rowReloadRequested, this, [this, run] {
        const auto row = run->viewItem();
        if (!row) return;
        rowChanged(*row);
        if (row->children().empty()) filterLiveRun(*row);
    });
    // Both signals mean that other rows may be wanted now, so the whole outline is compared again.
    connect(run, &RunLogReading::viewResetRequested, this, &LogTreeModel::syncRows);
    connect(run, &RunLogReading::filtered, this, &LogTreeModel::syncRows);
    connect(run, &RunLogReading::itemIconChanged, this, [this](LogItem* item) {
        if (const auto row = item->viewItem()) rowChanged(*row);
    });
}

// Gives the row object of an index, making it when a block row has none. The pointer to a block
// row holds only for the current turn of the event loop, unless something keeps the row.
LogTreeItem* LogTreeModel::rowAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    LogTreeItem* folder = blockFolderOf(index);
    if (!folder) return static_cast<LogTreeItem*>(index.internalPointer());
    bool made = false;
    LogTreeItem* row = folder->childAt(index.row(), &made);
    if (made) {
        // Noted by folder and place, not by pointer, so the note itself neither keeps the row
        // alive nor dangles once the folder is gone.
        madeRows_.emplace_back(folder->weak_from_this(), row->blockPlace());
        // Only once the turn is over: whoever asked holds the row by its pointer till then.
        if (!sweepQueued_ && madeRows_.size() > 2 * std::size_t(kMadeRowsKept)) {
            sweepQueued_ = true;
            QMetaObject::invokeMethod(const_cast<LogTreeModel*>(this),
                                      &LogTreeModel::sweepMadeRows, Qt::QueuedConnection);
        }
    }
    return row;
}

// Reads a preview row's facts without making an object of it; a row that is one already answers
// with its own. Null for rows that are no preview rows.
const PreviewRowFacts* LogTreeModel::previewFactsAt(const QModelIndex& index) const {
    if (const PreviewRowFacts* facts = compactFactsAt(index)) return facts;
    const LogTreeItem* row = rowAt(index);
    return row && row->isPreviewItem() ? &row->previewFacts() : nullptr;
}

// Tells the two sorts of index apart. A folder at 0x1000 gives its block rows the id 0x1001: the
// lowest bit is set, and clearing it gives the folder back. Any other index carries its row's own
// address, which is even, and yields null.
LogTreeItem* LogTreeModel::blockFolderOf(const QModelIndex& index) {
    if (!index.isValid() || !(index.internalId() & kBlockRow)) return nullptr;
    return reinterpret_cast<LogTreeItem*>(index.internalId() & ~kBlockRow);
}

// Null also for a block row that has been made, as its object then speaks for it.
const PreviewRowFacts* LogTreeModel::compactFactsAt(const QModelIndex& index) {
    const LogTreeItem* folder = blockFolderOf(index);
    const PreviewChildBlock* block = folder ? folder->block() : nullptr;
    if (!block) return nullptr;
    // The objects come first: below one hidden-items row, row 5 is place 4 of the block.
    const int place = index.row() - folder->blockStart();
    if (place < 0 || place >= block->size() || block->made(place)) return nullptr;
    return &block->facts(place);
}

// The id names the folder, not the row, so an index can be given out for a row that has no object;
// which row it is follows from the row number alone.
QModelIndex LogTreeModel::blockIndex(const LogTreeItem& folder, int row, int column) const {
    return createIndex(row, column, quintptr(&folder) | kBlockRow);
}

// Lets the rows made longest ago go first, until only the kept number is left on the list.
void LogTreeModel::sweepMadeRows() {
    // Cleared first, so that rows made from now on can queue the next sweep.
    sweepQueued_ = false;
    while (madeRows_.size() > std::size_t(kMadeRowsKept)) {
        if (const std::shared_ptr<LogTreeItem> folder = madeRows_.front().first.lock())
            folder->giveBackBlockRow(madeRows_.front().second);
        // The note goes even when the row could not be given back. Such a row stays in its block
        // without being tried again from this note.
        madeRows_.pop_front();
    }
}

// Finds where a row is now, in its folder's block, among its parent's children or among the top
// rows. A row that has left the outline gets an invalid index, which callers use as the test for
// that.
QModelIndex LogTreeModel::indexFor(const LogTreeItem* row, int column) const {
    if (!row) return {};
    if (row->isBlockRow()) {
        // A row that is no longer its folder's (the folder's rows were dropped) has no index.
        const LogTreeItem* folder = row->parent();
        const PreviewChildBlock* block = folder ? folder->block() : nullptr;
        if (!block || block->made(row->blockPlace()) != row) return {};
        return blockIndex(*folder, folder->blockStart() + row->blockPlace(), column);
    }
    // A row whose parent has gone is looked for among the top rows, isn't found there, and so
    // keeps -1.
    int position = -1;
    if (const LogTreeItem* parent = row->parent()) {
        position = parent->indexOfChild(row);
    } else {
        const auto found = std::find_if(tops_.begin(), tops_.end(),
                                        [row](const auto& top) { return top.get() == row; });
        if (found != tops_.end()) position = int(found - tops_.begin());
    }
    return position < 0 ? QModelIndex()
                        : createIndex(position, column, const_cast<LogTreeItem*>(row));
}

// Makes the rows below on the first request. Log rows go in without begin and end calls, because
// the view is still waiting for its first count of them.
void LogTreeModel::build(LogTreeItem& row) const {
    if (row.childrenBuilt()) return;
    // Set before anything else: the work below can lead back into index() or rowCount(), which
    // would otherwise build the row a second time.
    row.setChildrenBuilt();
    if (row.isPreviewItem()) {
        requestPreviewChildren(row);
        return;
    }
    const QList<LogTreeNode*> wanted = row.wantedChildren();
    // A large folder is handed to fillLater(); when that declines, or rows are to be made at once,
    // they are all made here.
    if (wanted.size() <= kRowsMadeAtOnce || atOnce_ || !fillLater(row, wanted)) {
        std::vector<std::shared_ptr<LogTreeItem>> made;
        for (LogTreeNode* node : wanted)
            made.push_back(makeRow(node, &row, context_));
        LogTreeItem::sortBySortString(made);
        row.insertChildren(0, std::move(made));
    }
    // Goes in after the others but at 0, so it stands above them.
    if (const std::uint32_t hidden = row.wantedHiddenCount())
        row.insertChild(0, LogTreeItem::hiddenItemsRow(&row, hidden));
    if (RunLogReading* run = row.runLog(); run && !run->loadComplete()) {
        filterLiveRun(row);
        follow_.start();
    }
}

void LogTreeModel::syncRows() {
    for (const auto& top : tops_) {
        rowChanged(*top);
        sync(*top);
    }
}

// One signal for each group of siblings instead of one for each row, as any name may contain a
// label that has changed.
void LogTreeModel::relabelRows() {
    if (tops_.empty()) return;
    emit dataChanged(index(0, 0), index(int(tops_.size()) - 1, kColumns - 1));
    for (const auto& top : tops_)
        relabelRowsBelow(*top);
}

void LogTreeModel::relabelRowsBelow(const LogTreeItem& row) {
    // Rows not built yet are skipped, since index() below would build them; they read the new
    // labels when they are made.
    if (!row.childrenBuilt() || row.childCount() == 0) return;
    const QModelIndex parentIndex = indexFor(&row);
    if (!parentIndex.isValid()) return;
    emit dataChanged(index(0, 0, parentIndex),
                     index(row.childCount() - 1, kColumns - 1, parentIndex));
    for (const auto& child : row.children())
        relabelRowsBelow(*child);
    // Of the block's rows only those made can have rows below.
    if (const PreviewChildBlock* block = row.block())
        block->forEachMade([this](int, const LogTreeItem& made) { relabelRowsBelow(made); });
}

// One tick of the timer: starts the filtering of what the runs have read since, then brings the
// rows in line with what is known now. It stops itself when no run is being read, and build()
// starts it again.
void LogTreeModel::followLiveRuns() {
    for (const auto& top : tops_) {
        filterLiveRun(*top);
        if (top->batchRunLog() && top->childrenBuilt())
            for (const auto& member : top->children())
                filterLiveRun(*member);
        sync(*top);
    }
    if (!anyRunBeingRead()) follow_.stop();
}

void LogTreeModel::filterLiveRun(const LogTreeItem& row) const {
    // What a live run brought since last time gets filtered as it comes, by slices, and its
    // rows show what the walk found once it is through; no walk begins while one goes on.
    // The reader filters the whole tree again when it ends.
    RunLogReading* run = row.runLog();
    if (!run || !row.childrenBuilt() || run->loadComplete() || run->filteringBySlices()) return;
    const quint32 read = run->numEventsRead();
    // A run not filtered yet gives the greatest quint32, which differs even from a count of 0, so
    // its first walk takes place before any event is read.
    if (filteredAt_.value(run, quint32(-1)) == read) return;
    // Noted before the walk starts: events read while it goes on raise the count, and a later tick
    // then filters again.
    filteredAt_.insert(run, read);
    run->filterBySlices();
}

// A batch is judged by its members, any other top row by its own node; a null node simply counts
// as no run.
bool LogTreeModel::anyRunBeingRead() const {
    for (const auto& top : tops_) {
        QList<LogTreeNode*> runs{top->dataItem()};
        if (BatchRunLogReading* batch = top->batchRunLog()) runs = batch->treeChildren();
        for (LogTreeNode* node : runs)
            if (auto* run = dynamic_cast<RunLogReading*>(node); run && !run->loadComplete())
                return true;
    }
    return false;
}

// Brings built rows in line with the filter, parents before children: unwanted rows go, missing
// ones come, then the hidden count is set and the rows that remain are gone through. Preview rows
// are left out, as they come from the engine's pages.
void LogTreeModel::sync(LogTreeItem& row) {
    if (!row.childrenBuilt() || row.isPreviewItem()) return;
    // While a fill is going on for the row it is only marked as stale; its rows, and those below
    // them, are not compared this time.
    if (Fill* fill = fillOf(row)) {
        fill->stale = true;
        return;
    }
    if (RunLogReading* run = row.runLog(); run && !run->loadComplete()) rowChanged(row);
    const QList<LogTreeNode*> wanted = row.wantedChildren();
    // Stays right through the steps below, as they change what lies under the row and not where
    // the row itself is.
    const QModelIndex parentIndex = indexFor(&row);
    removeUnwanted(row, parentIndex, QSet<LogTreeNode*>(wanted.begin(), wanted.end()));
    insertWanted(row, parentIndex, wanted);
    syncHiddenRow(row);
    for (const auto& child : row.children())
        sync(*child);
}

// Rows whose node is still wanted keep their objects, and with them whatever the view has
// unfolded. The hidden-items row is left to syncHiddenRow().
void LogTreeModel::removeUnwanted(LogTreeItem& row, const QModelIndex& parentIndex,
                                  const QSet<LogTreeNode*>& wanted) {
    const auto goes = [&](int i) {
        const LogTreeItem& child = *row.children()[std::size_t(i)];
        return child.kind() != LogTreeItem::Kind::HiddenItems && !wanted.contains(child.dataItem());
    };
    // From the end, a run of neighbours at a time.
    for (int last = int(row.children().size()) - 1; last >= 0; --last) {
        if (!goes(last)) continue;
        int first = last;
        while (first > 0 && goes(first - 1))
            --first;
        beginRemoveRows(parentIndex, first, last);
        row.removeChildren(first, last);
        endRemoveRows();
        last = first;
    }
}

// Makes rows only for nodes that have none yet, so a second call with the same nodes changes
// nothing.
void LogTreeModel::insertWanted(LogTreeItem& row, const QModelIndex& parentIndex,
                                const QList<LogTreeNode*>& wanted) {
    QSet<LogTreeNode*> shown;
    for (const auto& child : row.children())
        shown.insert(child->dataItem());
    std::vector<std::shared_ptr<LogTreeItem>> made;
    for (LogTreeNode* node : wanted)
        if (!shown.contains(node)) made.push_back(makeRow(node, &row, context_));
    if (made.empty()) return;
    std::vector<LogTreeItem::Placement> placements = row.placementsOf(std::move(made));
    // From the last place: the places before it stay where they are.
    for (auto placement = placements.rbegin(); placement != placements.rend(); ++placement) {
        const int count = int(placement->rows.size());
        // With 3 rows for place 2 and one for place 5, place 5 is served first and 2 is still
        // right. The other way round, the 5 would have had to become 8.
        beginInsertRows(parentIndex, placement->at, placement->at + count - 1);
        row.insertChildren(placement->at, std::move(placement->rows));
        endInsertRows();
    }
}

void LogTreeModel::syncHiddenRow(LogTreeItem& row) {
    showHiddenCount(row, row.wantedHiddenCount());
}

// Keeps the hidden-items row at 0 present exactly while the count is above zero. Both the filter's
// count and the engine's answer for a preview come through here.
void LogTreeModel::showHiddenCount(LogTreeItem& row, std::uint32_t count) {
    const bool present = !row.children().empty() &&
                         row.children().front()->kind() == LogTreeItem::Kind::HiddenItems;
    const QModelIndex parentIndex = indexFor(&row);
    if (!parentIndex.isValid()) return;
    if (present && count == 0) {
        beginRemoveRows(parentIndex, 0, 0);
        row.removeChild(0);
        endRemoveRows();
    } else if (present) {
        LogTreeItem& hidden = *row.children().front();
        if (hidden.hiddenItemsCount() != count) {
            hidden.setHiddenItemsCount(count);
            rowChanged(hidden);
        }
    } else if (count > 0) {
        // Block rows move down by one with this, as blockStart() counts the new object, while
        // their places in the block stay the same.
        beginInsertRows(parentIndex, 0, 0);
        row.insertChild(0, LogTreeItem::hiddenItemsRow(&row, count));
        endInsertRows();
    }
    row.setHiddenItemsCount(count);
}

// Reports both columns of the row; one that is no longer in the outline is passed over quietly.
void LogTreeModel::rowChanged(const LogTreeItem& row) {
    const QModelIndex first = indexFor(&row, 0);
    if (first.isValid()) emit dataChanged(first, indexFor(&row, kColumns - 1));
}

// Asking for an index under a row builds that row's children. Rows that are objects carry their
// own address, block rows their folder's.
QModelIndex LogTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumns) return {};
    if (!parent.isValid())
        return row < int(tops_.size()) ? createIndex(row, column, tops_[std::size_t(row)].get())
                                       : QModelIndex();
    LogTreeItem* parentRow = rowAt(parent);
    build(*parentRow);
    if (row < parentRow->blockStart())
        return createIndex(row, column, parentRow->children()[std::size_t(row)].get());
    return row < parentRow->childCount() ? blockIndex(*parentRow, row, column) : QModelIndex();
}

QModelIndex LogTreeModel::parent(const QModelIndex& child) const {
    // The folder is in the index itself, so the parent of a block row is found without making the
    // row.
    if (const LogTreeItem* folder = blockFolderOf(child)) return indexFor(folder);
    const LogTreeItem* row = rowAt(child);
    return row ? indexFor(row->parent()) : QModelIndex();
}

// Counts and, if need be, builds. For a preview folder the first call only sends the question and
// returns what is there; the engine's rows are announced as they arrive.
int LogTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(tops_.size());
    // Only the first column has rows below it, as Qt's tree views expect.
    if (parent.column() != 0) return 0;
    // A file held compactly is told from its facts, without making it an object.
    if (const PreviewRowFacts* facts = compactFactsAt(parent);
        facts && !LogTreeItem::previewExpandable(*facts))
        return 0;
    LogTreeItem* row = rowAt(parent);
    if (!row->isExpandable()) return 0;
    build(*row);
    return row->childCount();
}

int LogTreeModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

// Answers from what the row is, without building it, so an unfolded row may turn out to have
// nothing below.
bool LogTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !tops_.empty();
    if (parent.column() != 0) return false;
    if (const PreviewRowFacts* facts = compactFactsAt(parent))
        return LogTreeItem::previewExpandable(*facts);
    return rowAt(parent)->isExpandable();
}

Qt::ItemFlags LogTreeModel::flags(const QModelIndex& index) const {
    // The view asks every row of a folder it lays out: a row held compactly stays so.
    const PreviewRowFacts* facts = compactFactsAt(index);
    const LogTreeItem* row = facts ? nullptr : rowAt(index);
    if (!facts && !row) return Qt::NoItemFlags;
    // Without an object the row is one of a block, thus a preview row, and selectable; only the
    // hidden-items row is not.
    Qt::ItemFlags flags = !row || row->isSelectable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                      : Qt::ItemIsEnabled;
    // The view then skips looking for the row among those it keeps unfolded, row by row
    // whenever it lays a folder of thousands out again.
    if (facts ? LogTreeItem::previewNeverHasChildren(*facts) : row->neverHasChildren())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// The height of a compact row is worked out from its facts, since a layout asks for it row by row.
// Every other role makes the row an object.
QVariant LogTreeModel::data(const QModelIndex& index, int role) const {
    // A cause adds one event line to the name. Heights are rounded up, 17.25 to 18, so that no
    // line is cut off.
    if (const PreviewRowFacts* facts = compactFactsAt(index); facts && role == Qt::SizeHintRole)
        return QSize(-1, int(std::ceil(LogTreeItem::rowHeightFor(facts->hasCause() ? 1 : 0))));
    const LogTreeItem* row = rowAt(index);
    if (!row) return {};
    const bool nameColumn = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        return nameColumn ? row->name() : row->resultAttrString().plainText();
    case Qt::DecorationRole:
        return nameColumn ? QVariant(row->icon()) : QVariant();
    case Qt::ToolTipRole:
        if (const auto tip = row->tooltip()) return *tip;
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, int(std::ceil(row->rowHeight())));
    case Qt::TextAlignmentRole:
        return nameColumn ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::BackgroundRole: {
        // A row background fills both columns and wins over the oval's colour, which is used for
        // the name column only.
        const RowBackground background = row->bgRectColor();
        if (!background.isNone()) return brushFor(background, row->rowHeight());
        if (const auto oval = row->bgOvalColor(); oval && nameColumn) return QBrush(*oval);
        return {};
    }
    case RowRole:
        // A bare pointer: whoever holds on to the row beyond this turn of the event loop needs its
        // keptHandle(), or a block row may be given back meanwhile.
        return QVariant::fromValue(static_cast<void*>(const_cast<LogTreeItem*>(row)));
    case CountsRole:
        return QVariant::fromValue(row->resultAttrString());
    case OvalColorRole:
        if (const auto oval = row->bgOvalColor()) return *oval;
        return {};
    case EventLinesRole:
        return row->eventLineCount();
    default:
        return {};
    }
}

} // namespace vorn::logs
