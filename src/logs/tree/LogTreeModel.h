#pragma once

#include "logs/tree/LogTreeContext.h"
#include "logs/tree/LogTreeItem.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorn::logs {

class ChildrenSort;
class LogTreeNode;
class RunLogReading;

// The log outline as a Qt item model: one LogTreeItem per row, the name in column 0 and the
// counts in column 1. Rows below a row are built when a view first asks for them; a row with
// more than kRowsMadeAtOnce data children gets them in the background: sorted on another
// thread, made a slice at a time, and put in at the end in batches that double, the row saying
// it is loading until the last is in (what the filter or the reader changed below it meanwhile
// is taken in then), so unfolding a folder of 100,000 never holds the window. While a run
// is still being read its rows grow as the reader adds items: the model looks again whenever
// the reader reports progress or ends, and every quarter second meanwhile, filters what came,
// and tells the views of each new or vanished row by itself, never by a reset.
// A preview folder's rows from the engine are held in the folder's block (PreviewChildBlock)
// with no object of their own: their model index carries the folder, marked, and their place,
// and a row object is made only when something asks for it (rowAt: drawing, selection, the
// inspector, a menu). The last kMadeRowsKept made stay, so that the rows in sight are not made
// again at each drawing; older ones go again once the turn of the event loop is over, unless
// something keeps them (LogTreeItem::keptHandle) or they hold rows. Main thread.
class LogTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the LogTreeItem*, as a pointer value
        CountsRole,                 // app::AttributedText of the counts column
        OvalColorRole,              // QColor of the severity oval, when the row has one
        EventLinesRole,             // int: the name's lines after the first that are events
    };
    static constexpr int kFollowIntervalMs = 250;
    static constexpr int kRowsMadeAtOnce = 2000;
    static constexpr int kMadeRowsKept = 256;

    // While one lives, the rows below a row are made at once when first asked for, however
    // many: for unfolding and selecting again rows that must be found at once.
    class AllRowsAtOnce {
    public:
        explicit AllRowsAtOnce(LogTreeModel& model) : model_(model), was_(model.atOnce_) {
            model.atOnce_ = true;
        }
        ~AllRowsAtOnce() { model_.atOnce_ = was_; }
        AllRowsAtOnce(const AllRowsAtOnce&) = delete;
        AllRowsAtOnce& operator=(const AllRowsAtOnce&) = delete;

    private:
        LogTreeModel& model_;
        bool was_;
    };

    explicit LogTreeModel(LogTreeContext context, QObject* parent = nullptr);
    ~LogTreeModel() override;

    // The top-level rows: batch runs and runs, in the order given.
    void setTopNodes(const QList<LogTreeNode*>& nodes);
    // One top row, "Preview", over an engine's preview tree from its root item. The rows below
    // a preview row come from asynchronous calls for a page of its children each, made the
    // first time a view asks, the next asked for as soon as one comes; their rows go in in
    // batches that double, and the row says it is loading until the last is in. A page the
    // engine left unanswered (stopped, or too busy to answer in time) leaves the row loading,
    // the rows made so far put in, and it is asked again, from the rows already in, once the
    // engine answers again; an engine that is gone leaves the rows as they were. The
    // top row also asks once how many items the engine's filter hides, and shows them in a
    // hidden-items row.
    void setPreviewRoot(app::RemoteItem root);
    // Puts a preview's top row (LogTreeItem::previewRow without a parent, or a batch's
    // initBatchPreviewRootWithChildren) first, above the runs; nothing when a preview row is
    // already first. The engine is asked, once per script tree, which script the tree is, and
    // for a batch each member's name, without waiting.
    void insertPreviewRow(std::shared_ptr<LogTreeItem> row);
    // Takes the first row out when it is a preview row; false when there was none.
    bool removePreviewRow();
    // The preview row, when one is first; null otherwise.
    LogTreeItem* previewRow() const;
    // The scripts changed: the preview's rows find their run script again when next asked.
    void forgetPreviewScripts();
    // Reads the record of a shown run (or batch run) with that uuid again from the store and
    // redraws its row; false when no top row shows it. The log calls it when a run starts and
    // when it completes: the record of a previewed run has been shown since the preview began,
    // and would otherwise show what it said then.
    bool rereadRun(const QString& runUuid);
    // The user chose an action (and for a copy its root) for a preview row's item: the row
    // shows it from now on, and a row whose action the user set no longer unfolds, so the rows
    // below go; they are asked for again if it unfolds again (a folder set back to Directory).
    void takeUserChoice(LogTreeItem& row, qint32 action, quint8 masterCopyIdx);
    // The row at the index; a row of a preview folder's block is made now when it has no object.
    LogTreeItem* rowAt(const QModelIndex& index) const;
    // What a preview row knows of its engine item, read without making it an object; none for
    // other rows.
    const PreviewRowFacts* previewFactsAt(const QModelIndex& index) const;
    // What the rows read of the window around them, for rows made outside the model.
    const std::shared_ptr<const LogTreeContext>& context() const { return context_; }
    QModelIndex indexFor(const LogTreeItem* row, int column = 0) const;
    // Brings every built row up to date with its data and the filter (after the filter changed,
    // or while runs are read), inserting and removing runs of neighbouring rows.
    void syncRows();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The engine was asked for the children of a preview row.
    void previewChildrenRequested(const vorn::logs::LogTreeItem* row);

private:
    // Asks the engine for a preview row's children from those already in, a page at a time.
    void requestPreviewChildren(LogTreeItem& row) const;
    static int previewChildCount(const LogTreeItem& row);
    void askPreviewPage(LogTreeItem& row, int first, quint64 ask);
    // A page of a preview row's children as the engine described them, going in.
    struct PreviewPage {
        int first = 0;
        quint64 ask = 0;
        std::vector<PreviewRowFacts> rows;
        // The rows' total below the parent, as the engine counted them.
        int total = 0;
        // Whether the engine has rows after these.
        bool more = false;
    };
    void takePreviewPage(LogTreeItem& row, int first, quint64 ask,
                         std::optional<QVariantList> values);
    // Makes the page's rows and asks for the next page; the rows made go in once they are at
    // least a page and as many as are in, or with the last page. The row loads until the last
    // is in.
    void insertPreviewRows(LogTreeItem& row, PreviewPage page);
    // Puts the rows made for the row's current asking in at the end.
    void insertReadyPreviewRows(LogTreeItem& row, quint64 ask);
    void requestTreeTops(LogTreeItem& row);
    // The rows left unanswered by the engine that changed state are asked again once it
    // answers, and stop loading once it is gone.
    void engineStateChanged(app::RemoteItemCalls::EngineState state);
    // Puts the count in the row's hidden-items row: made, changed or removed.
    void showHiddenCount(LogTreeItem& row, std::uint32_t count);
    // The rows below `row`, made now when they were never made (before any view saw them).
    void build(LogTreeItem& row) const;
    // A row's many rows coming in the background: sorted on another thread, then made a slice
    // at a time and put in at the end in batches.
    struct Fill {
        std::weak_ptr<LogTreeItem> row;
        std::shared_ptr<ChildrenSort> sort;
        std::vector<LogTreeNode*> order;
        std::size_t made = 0; // of order
        std::vector<std::shared_ptr<LogTreeItem>> ready; // made, not yet in
        std::size_t inserted = 0;
        bool stale = false; // rows were to be synced meanwhile: synced once all are in
    };
    // Starts the fill of a row; false when its nodes can't be read on another thread.
    bool fillLater(LogTreeItem& row, const QList<LogTreeNode*>& wanted) const;
    void fillSlices();
    // Makes and puts in what a slice of the fill allows; whether it is through.
    bool fillSlice(Fill& fill, LogTreeItem& row, const QModelIndex& parentIndex,
                   const QElapsedTimer& clock);
    Fill* fillOf(const LogTreeItem& row);
    void sync(LogTreeItem& row);
    // The rows below `row` whose data the filter now hides go, and rows for the data it now
    // shows come, a run of neighbouring rows at a time.
    void removeUnwanted(LogTreeItem& row, const QModelIndex& parentIndex,
                        const QSet<LogTreeNode*>& wanted);
    void insertWanted(LogTreeItem& row, const QModelIndex& parentIndex,
                      const QList<LogTreeNode*>& wanted);
    void syncHiddenRow(LogTreeItem& row);
    void rowChanged(const LogTreeItem& row);
    void watch(LogTreeNode* node);
    void followLiveRuns();
    void filterLiveRun(const LogTreeItem& row) const;
    // The roots' labels came from a look at their volumes: every built row reads its texts and
    // pop-up again (one change per parent), as a "Copy from" row or pop-up may name a root.
    void relabelRows();
    void relabelRowsBelow(const LogTreeItem& row);
    bool anyRunBeingRead() const;
    // The folder whose block holds the row at the index, or none when the index is no block row.
    static LogTreeItem* blockFolderOf(const QModelIndex& index);
    // The facts of a block row that has no object now; none otherwise.
    static const PreviewRowFacts* compactFactsAt(const QModelIndex& index);
    QModelIndex blockIndex(const LogTreeItem& folder, int row, int column) const;
    // The block rows made before the last kMadeRowsKept go again, those that nothing keeps.
    void sweepMadeRows();

    std::shared_ptr<const LogTreeContext> context_;
    // Keeps the top rows' parent pointer valid: top rows have none and are found here.
    std::vector<std::shared_ptr<LogTreeItem>> tops_;
    // How much of each live run had been read when its items were last filtered.
    mutable QHash<RunLogReading*, quint32> filteredAt_;
    QSet<RunLogReading*> watched_;
    // The preview rows whose pages of children are being asked for, each with its asking.
    std::unordered_map<const LogTreeItem*, quint64> pageAsks_;
    // The rows made from the pages of a row's asking, not yet in.
    struct ReadyPreviewRows {
        quint64 ask = 0;
        std::vector<PreviewRowFacts> rows;
    };
    std::unordered_map<const LogTreeItem*, ReadyPreviewRows> readyPreviewRows_;
    quint64 pageAsk_ = 0;
    // Preview rows whose children an engine left unanswered, to be asked again.
    std::vector<std::weak_ptr<LogTreeItem>> unanswered_;
    mutable QTimer follow_;
    mutable std::vector<Fill> fills_;
    mutable QTimer fillTimer_;
    // Block rows made on demand, by folder and place, the oldest first.
    mutable std::deque<std::pair<std::weak_ptr<LogTreeItem>, int>> madeRows_;
    mutable bool sweepQueued_ = false;
    bool atOnce_ = false;
};

} // namespace vorn::logs
