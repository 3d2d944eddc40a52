#pragma once

#include "app/base/AttributedText.h"
#include "app/runs/RemoteItemCalls.h"
#include "core/ipc/PreviewChildSummary.h"
#include "logs/tree/LogTreeContext.h"
#include "logs/tree/PreviewChildBlock.h"
#include "logs/tree/PreviewRowFacts.h"
#include "widgets/GZGradient.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::model {
class Script;
}

namespace vorn::logs {

class BatchRunLogReading;
class Event;
class LogItem;
class LogTreeNode;
class RunLogReading;
class TreeLock;

// A row's background: a plain colour, a gradient from top to bottom, or none.
struct RowBackground {
    std::optional<QColor> color;
    std::optional<widgets::GZGradient> gradient;
    bool isNone() const { return !color && !gradient; }
};

// One row of the log outline: wraps a batch run, a run, a log item or an event (or stands for
// the items the filter hides) and works out what the row shows and which rows lie under it.
// Rows live on the main thread; the data items below them grow on a reader thread and are read
// here through their own locks.
class LogTreeItem : public std::enable_shared_from_this<LogTreeItem> {
    // Rows are made by the functions below only; the tag lets them make a row and its shared
    // pointer in one allocation.
    struct Making {};

public:
    enum class Kind : std::uint8_t { BatchRun, Run, Item, Event, HiddenItems, Preview };

    // A row for a data item; it becomes the item's view item.
    static std::shared_ptr<LogTreeItem> forNode(LogTreeNode* node, LogTreeItem* parent,
                                                std::shared_ptr<const LogTreeContext> context);
    // A row of an engine's preview tree, as its parent's one call for its children described
    // it; the top row (no parent) stands for the whole preview and has no menu, every other row
    // has one.
    static std::shared_ptr<LogTreeItem> previewRow(app::RemoteItem item,
                                                   ipc::PreviewChildSummary summary,
                                                   LogTreeItem* parent,
                                                   std::shared_ptr<const LogTreeContext> context);
    // The top row of a batch's preview: it stands for the first member's tree, and its rows,
    // made at once, are the members' trees from their top items in the members' order. None of
    // these rows has a menu. An empty list makes a top row without rows.
    static std::shared_ptr<LogTreeItem>
    initBatchPreviewRootWithChildren(const QList<app::RemoteItem>& roots,
                                     std::shared_ptr<const LogTreeContext> context);
    // The hidden-items row under `parent`.
    static std::shared_ptr<LogTreeItem> hiddenItemsRow(LogTreeItem* parent, std::uint32_t count);

    Kind kind() const { return kind_; }
    LogTreeNode* dataItem() const { return node_; }
    // None for a top-level row, and once the parent row is gone.
    LogTreeItem* parent() const { return parent_.lock().get(); }
    RunLogReading* runLog() const;
    // The lock over the run's tree that an item's or an event's row reads its parts from;
    // none for other rows, which read little of a tree.
    TreeLock* treeLock() const;
    BatchRunLogReading* batchRunLog() const;
    LogItem* logItem() const;
    Event* event() const;
    // The run script whose run the row belongs to; none for batch and hidden-items rows. A
    // preview row's is the run script, among the application's, of the engine's script of its
    // tree, once the engine has named it (see setPreviewScriptUuid).
    model::Script* runScript() const;

    bool isPreviewItem() const { return kind_ == Kind::Preview; }
    // Whether the row offers the preview's action menu: every preview row but the tops of the
    // trees.
    bool hasMenu() const { return hasMenu_; }
    void setHasMenu(bool hasMenu) { hasMenu_ = hasMenu; }
    app::RemoteItem remoteItem() const { return preview_.remoteItem(); }
    // What the row shows of its engine item, as last told by the engine or by a choice made
    // here.
    ipc::PreviewChildSummary previewSummary() const { return preview_.summary(); }
    void setPreviewSummary(const ipc::PreviewChildSummary& summary) { preview_.setSummary(summary); }
    const PreviewRowFacts& previewFacts() const { return preview_; }
    // The uuid of the engine's script of the preview tree the row belongs to, as asked of the
    // top item of the tree; rows below read their tree top's. Empty until known.
    QString previewScriptUuid() const;
    void setPreviewScriptUuid(const QString& uuid);
    // Finds the run script of the row's tree again on the next ask (the scripts changed).
    void forgetPreviewScript() {
        if (parts_) parts_->script = nullptr;
    }
    // Whether the row is the top of one script's preview tree: the top row of a run script's
    // preview, or a member's row under a batch's top row.
    bool isPreviewTreeTop() const;
    bool isBatchPreviewTop() const { return batchTop_; }
    // While the engine is asked for the rows below.
    bool isLoading() const { return loading_; }
    void setLoading(bool loading) { loading_ = loading; }

    bool isSelectable() const { return kind_ != Kind::HiddenItems; }
    bool isExpandable() const;
    // Whether the row can never have rows below: a preview's file as the engine planned it.
    bool neverHasChildren() const;
    // The same for a preview row with a menu, read from its facts alone (a row held compactly).
    static bool previewExpandable(const PreviewRowFacts& facts);
    static bool previewNeverHasChildren(const PreviewRowFacts& facts);
    // The rows below that are objects of their own, as built so far (none until built): every
    // row of the log; of a preview folder the hidden-items row, or a batch's members.
    const std::vector<std::shared_ptr<LogTreeItem>>& children() const { return children_; }
    // Every row below: the objects, then the engine's rows held in the preview folder's block.
    int childCount() const { return int(children_.size()) + (parts_ ? parts_->block.size() : 0); }
    // Where the block's rows begin among the rows below.
    int blockStart() const { return int(children_.size()); }
    // The block of a preview folder's engine rows; none before its first page.
    const PreviewChildBlock* block() const { return parts_ ? &parts_->block : nullptr; }
    // The row below at the index: an object, or the block's row, made now when it has none
    // (`made` then says so). None past the end.
    LogTreeItem* childAt(int index, bool* made = nullptr);
    // Puts the engine's row in at the end of the folder's block.
    void appendBlockRow(PreviewRowFacts facts);
    // Room for that many rows in the block, made at once (a folder whose count is known).
    void reserveBlock(int count);
    // The block's row made at the place goes again and its facts stay in the block, when nothing
    // holds it but the block, it holds no rows and nothing keeps it; whether it went.
    bool giveBackBlockRow(int place);
    // Whether the row is one of its folder's block, made on demand, and its place there.
    bool isBlockRow() const { return inBlock_; }
    int blockPlace() const { return placeHint_; }
    // A weak handle for something that holds on to the row across turns of the event loop (a
    // menu, the inspector, a choice on its way): a row made from its folder's block is then kept
    // while the folder's rows live, instead of going again once drawn.
    std::weak_ptr<LogTreeItem> keptHandle() {
        kept_ = true;
        return weak_from_this();
    }
    bool childrenBuilt() const { return built_; }
    // The data children that should have rows now: those the filter lets show. Main thread.
    QList<LogTreeNode*> wantedChildren();
    // The hidden count a run row should show now; 0 for other rows.
    std::uint32_t wantedHiddenCount() const;
    // New rows and where they go among the children, by runs that go in at one place, the
    // places in rising order: a log item after the last child whose sort string is not
    // greater (new ones sorted among themselves); anything else after the leading rows that
    // are no log items, in the order given.
    struct Placement {
        int at;
        std::vector<std::shared_ptr<LogTreeItem>> rows;
    };
    std::vector<Placement> placementsOf(std::vector<std::shared_ptr<LogTreeItem>> rows) const;
    void insertChild(int index, std::shared_ptr<LogTreeItem> row);
    // Room for that many rows below, made at once (a folder whose count is known: the log's
    // rows of a large folder).
    void reserveChildren(int count) { children_.reserve(std::size_t(std::max(count, 0))); }
    // Puts the rows in at the index, in their order.
    void insertChildren(int index, std::vector<std::shared_ptr<LogTreeItem>> rows);
    void removeChild(int index);
    // Takes the rows from first to last out.
    void removeChildren(int first, int last);
    void setChildrenBuilt() { built_ = true; }
    // Drops the rows below (the block's too); they are built again on the next request.
    void dropChildren();
    // Where the row is among the children, -1 when it is none of them. Looked for where the
    // row last was first: asked for every row's parent, it mustn't walk a folder of thousands.
    int indexOfChild(const LogTreeItem* row) const;
    std::uint32_t hiddenItemsCount() const { return hiddenItemsCount_; }
    void setHiddenItemsCount(std::uint32_t count) { hiddenItemsCount_ = count; }

    // "...." for anything but a log item, else its name.
    QString sortString() const;
    // The sort string of the row a data node would have. Any thread, while the node lives.
    static QString sortStringOf(const LogTreeNode* node);
    // Sort strings in the order rows take: by the user's language, case ignored.
    static int compareSortStrings(const QString& a, const QString& b);
    // Puts the rows in the order of their sort strings, equal ones as they were.
    static void sortBySortString(std::vector<std::shared_ptr<LogTreeItem>>& rows);

    // The row's events: a log item's; the root item's for a run row whose rows are built.
    QList<Event*> events() const;
    // The highest severity among the row's events, 0 without events.
    int worstEventSeverity() const;
    qreal rowHeight() const;
    // The height of a row whose name has that many event lines.
    static qreal rowHeightFor(int eventLines);

    // The first line, then one line per event shown with it.
    QString name() const;
    // The short label of the root at the index among the roots of the run's script, as the
    // preview's menu labels it; empty when the run has no such root. Never waits on a volume:
    // until the roots' volumes have been looked at, the label is what their paths tell.
    QString runRootLabel(int index) const;
    // How many of the name's lines after the first are event lines (drawn in the small font).
    int eventLineCount() const;
    std::optional<QString> tooltip() const;
    // The success, warning and error counts of a run or batch; empty for every other row.
    app::AttributedText resultAttrString() const;
    QIcon icon() const;
    RowBackground bgRectColor() const;
    std::optional<QColor> bgOvalColor() const;

    LogTreeItem(Making, Kind kind, LogTreeNode* node, LogTreeItem* parent,
                std::shared_ptr<const LogTreeContext> context);

private:
    // What only some preview rows have: the engine's script of a preview tree, kept by the
    // tree's top row only, and a folder's block of rows. Apart, so that a row of the log takes
    // no room for them.
    struct PreviewParts {
        QString scriptUuid;
        model::Script* script = nullptr; // of the uuid, once found
        PreviewChildBlock block;
    };
    PreviewParts& parts();
    bool isTopLevel() const { return topLevelParentless_; }
    // The row that holds the uuid of the preview tree's script: the row or one above it.
    const LogTreeItem* previewScriptRow() const;
    QString startTimeText() const;
    // The three counts of a run, or none when it has none to show.
    std::optional<std::array<quint32, 3>> runCounts(RunLogReading* run) const;

    // The fields go from the widest to the narrowest, so that a folder of 100,000 rows holds
    // no padding between them.
    LogTreeNode* node_;
    // Rows outlive their parents while a data item keeps its view item.
    std::weak_ptr<LogTreeItem> parent_;
    std::shared_ptr<const LogTreeContext> context_;
    std::vector<std::shared_ptr<LogTreeItem>> children_;
    mutable QIcon cachedIcon_;
    std::unique_ptr<PreviewParts> parts_;
    PreviewRowFacts preview_;
    std::uint32_t hiddenItemsCount_ = 0;
    // Where the row was among its parent's children when last looked for; a block's row's
    // place in the block.
    mutable int placeHint_ = 0;
    Kind kind_;
    bool topLevelParentless_;
    bool built_ = false;
    bool hasMenu_ = false;
    bool batchTop_ = false;
    bool loading_ = false;
    bool inBlock_ = false;
    bool kept_ = false;
};

} // namespace vorn::logs
