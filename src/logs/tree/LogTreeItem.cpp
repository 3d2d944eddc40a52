/*
 * Makes the rows of the log's tree and answers what the view asks of them: children, order,
 * height, icon and colours. A row's kind, set when it is made, steers these answers. Rows over log
 * nodes read from their node, while preview rows have none and answer from facts of their own.
 * Children live in two stores: the rows in children_, and after them a block of preview facts that
 * become rows when childAt() is asked for them. placementsOf() finds where new rows belong and
 * relies on the items in children_ being in sort order.
 */
#include "logs/tree/LogTreeItem.h"

#include "app/roots/CodeImages.h"
#include "core/codes/ActionTexts.h"
#include "core/model/RunScript.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/SortStrings.h"
#include "widgets/SmallSystemFont.h"

#include <QApplication>
#include <QCollator>
#include <QPainter>

#include <algorithm>

namespace vorn::logs {

namespace {

// `over` laid over `under` with the given share of it.
QColor mixed(const QColor& under, const QColor& over, float share) {
    // A share of 0 gives `under` and 1 gives `over`: red 1.0 under red 0.0 at a share of 0.4 comes
    // to 0.6. The result is opaque whatever the alpha of the two.
    return QColor::fromRgbF(under.redF() + (over.redF() - under.redF()) * share,
                            under.greenF() + (over.greenF() - under.greenF()) * share,
                            under.blueF() + (over.blueF() - under.blueF()) * share);
}

constexpr qreal kStandardRowHeight = 17.0;
constexpr int kIconSize = 16, kBadgeSize = 12;
constexpr int kDirectoryAction = 6;

// What is none of the first three counts as an Event, and event() casts without a check on the
// strength of that, so a new type of node needs a branch of its own here.
LogTreeItem::Kind kindOf(LogTreeNode* node) {
    if (dynamic_cast<BatchRunLogReading*>(node)) return LogTreeItem::Kind::BatchRun;
    if (dynamic_cast<RunLogReading*>(node)) return LogTreeItem::Kind::Run;
    if (dynamic_cast<LogItem*>(node)) return LogTreeItem::Kind::Item;
    return LogTreeItem::Kind::Event;
}

// The main thread's, for comparing two sort strings.
const QCollator& sortCollator() {
    static const QCollator collator = makeSortCollator();
    return collator;
}

} // namespace

LogTreeItem::LogTreeItem(Making, Kind kind, LogTreeNode* node, LogTreeItem* parent,
                         std::shared_ptr<const LogTreeContext> context)
    : node_(node), context_(std::move(context)), kind_(kind),
      topLevelParentless_(parent == nullptr) {
    // The parent owns its children, so a strong pointer back would keep both alive for good. The
    // parent must itself be held by a shared pointer already, or this stays empty.
    if (parent) parent_ = parent->weak_from_this();
}

std::shared_ptr<LogTreeItem> LogTreeItem::forNode(LogTreeNode* node, LogTreeItem* parent,
                                                  std::shared_ptr<const LogTreeContext> context) {
    auto row = std::make_shared<LogTreeItem>(Making{}, kindOf(node), node, parent,
                                             std::move(context));
    // Done here and not in the constructor, because the row has no shared pointer to hand out
    // until it is fully made.
    node->setViewItem(row);
    return row;
}

std::shared_ptr<LogTreeItem>
LogTreeItem::previewRow(app::RemoteItem item, ipc::PreviewChildSummary summary, LogTreeItem* parent,
                        std::shared_ptr<const LogTreeContext> context) {
    auto row = std::make_shared<LogTreeItem>(Making{}, Kind::Preview, nullptr, parent,
                                             std::move(context));
    row->preview_ = PreviewRowFacts(item, summary);
    // Below a parent a preview row is an ordinary line; without one it is the top of its tree.
    // isPreviewTreeTop() and isExpandable() read the flag in this sense.
    row->hasMenu_ = parent != nullptr;
    return row;
}

// The top row borrows the first root's item and gets one member row per root, the first included:
// three roots make four rows. Without roots it stands on a default item and has no members.
std::shared_ptr<LogTreeItem>
LogTreeItem::initBatchPreviewRootWithChildren(const QList<app::RemoteItem>& roots,
                                              std::shared_ptr<const LogTreeContext> context) {
    ipc::PreviewChildSummary topSummary;
    const app::RemoteItem first = roots.isEmpty() ? app::RemoteItem{} : roots.first();
    topSummary.handle = first.handle;
    std::shared_ptr<LogTreeItem> top = previewRow(first, topSummary, nullptr, context);
    for (const app::RemoteItem& root : roots) {
        ipc::PreviewChildSummary summary;
        summary.handle = root.handle;
        std::shared_ptr<LogTreeItem> member = previewRow(root, summary, top.get(), context);
        // previewRow() set this because the member has a parent, but each member is the top of its
        // own tree.
        member->hasMenu_ = false;
        top->insertChild(int(top->children().size()), std::move(member));
    }
    top->batchTop_ = true;
    top->setChildrenBuilt();
    return top;
}

std::shared_ptr<LogTreeItem> LogTreeItem::hiddenItemsRow(LogTreeItem* parent,
                                                         std::uint32_t count) {
    auto row = std::make_shared<LogTreeItem>(Making{}, Kind::HiddenItems, nullptr, parent,
                                             parent->context_);
    row->hiddenItemsCount_ = count;
    return row;
}

RunLogReading* LogTreeItem::runLog() const {
    return kind_ == Kind::Run ? dynamic_cast<RunLogReading*>(node_) : nullptr;
}
// An event is guarded by the lock of the item it belongs to. The other kinds, and an event without
// an item, give null, so a caller must be ready to go on without a lock.
TreeLock* LogTreeItem::treeLock() const {
    const LogItem* item = logItem();
    if (const Event* e = event()) item = e->logItem();
    return item ? &item->treeLock() : nullptr;
}

BatchRunLogReading* LogTreeItem::batchRunLog() const {
    return kind_ == Kind::BatchRun ? dynamic_cast<BatchRunLogReading*>(node_) : nullptr;
}
LogItem* LogTreeItem::logItem() const {
    return kind_ == Kind::Item ? static_cast<LogItem*>(node_) : nullptr;
}
Event* LogTreeItem::event() const {
    return kind_ == Kind::Event ? static_cast<Event*>(node_) : nullptr;
}

// Made on first use, so that rows which need none of it stay small. Code that only reads tests
// parts_ instead of calling this, since a row with parts is no longer given back to its block.
LogTreeItem::PreviewParts& LogTreeItem::parts() {
    if (!parts_) parts_ = std::make_unique<PreviewParts>();
    return *parts_;
}

// Climbs from the row itself to the nearest one that carries a script's uuid, and gives up at the
// first row that is not a preview's.
const LogTreeItem* LogTreeItem::previewScriptRow() const {
    for (const LogTreeItem* row = this; row && row->isPreviewItem(); row = row->parent())
        if (row->parts_ && !row->parts_->scriptUuid.isEmpty()) return row;
    return nullptr;
}

QString LogTreeItem::previewScriptUuid() const {
    const LogTreeItem* named = previewScriptRow();
    return named ? named->parts_->scriptUuid : QString();
}

void LogTreeItem::setPreviewScriptUuid(const QString& uuid) {
    parts().scriptUuid = uuid;
    // The script found for the former uuid must go, or runScript() would keep returning it.
    parts().script = nullptr;
}

bool LogTreeItem::isPreviewTreeTop() const {
    // A batch's top row stands for its members, whose rows are the trees' tops.
    return isPreviewItem() && !hasMenu_ && !batchTop_;
}

model::Script* LogTreeItem::runScript() const {
    if (isPreviewItem()) {
        // Found once for the tree, on its top row: every row and pop-up of the tree asks.
        const LogTreeItem* named = previewScriptRow();
        if (!named) return nullptr;
        PreviewParts& tree = *named->parts_;
        // Only a hit is remembered: while the uuid leads to no script, or to one that is not a
        // RunScript, each call asks again.
        if (!tree.script)
            tree.script =
                dynamic_cast<model::RunScript*>(context_->scriptWithUuid(tree.scriptUuid));
        return tree.script;
    }
    if (RunLogReading* run = runLog()) return run->parentScript();
    if (LogItem* item = logItem()) return item->runLog() ? item->runLog()->parentScript() : nullptr;
    return nullptr;
}

bool LogTreeItem::isExpandable() const {
    switch (kind_) {
    case Kind::BatchRun:
    case Kind::Run:
        return true;
    case Kind::Item: {
        // Children that the filter hides do not count, so an item loses its expander when none of
        // them matches.
        const QList<LogItem*> children = logItem()->children();
        return std::any_of(children.cbegin(), children.cend(),
                           [](const LogItem* child) { return child->matchesFiltering(); });
    }
    case Kind::Preview:
        return !hasMenu_ || previewExpandable(preview_);
    case Kind::Event:
    case Kind::HiddenItems:
        return false;
    }
    return false;
}

bool LogTreeItem::neverHasChildren() const {
    return kind_ == Kind::Preview && hasMenu_ && previewNeverHasChildren(preview_);
}

// A folder can be opened even when empty. Any other row opens only if it has children and the user
// has not chosen its action. With children and a chosen action, a row is neither expandable nor
// one that never has children.
bool LogTreeItem::previewExpandable(const PreviewRowFacts& facts) {
    if (facts.action() == kDirectoryAction) return true;
    return !facts.userDidSetAction() && facts.hasChildren();
}

bool LogTreeItem::previewNeverHasChildren(const PreviewRowFacts& facts) {
    // A row the user chose for might be a folder set back to Directory later.
    return facts.action() != kDirectoryAction && !facts.hasChildren() &&
           !facts.userDidSetAction();
}

QList<LogTreeNode*> LogTreeItem::wantedChildren() {
    // Preview and hidden-items rows have a null node_, so they must be turned away before the loop
    // below.
    if (kind_ == Kind::Event || kind_ == Kind::HiddenItems || kind_ == Kind::Preview) return {};
    QList<LogTreeNode*> wanted;
    for (LogTreeNode* child : node_->treeChildren())
        if (child->matchesFiltering()) wanted.append(child);
    return wanted;
}

std::uint32_t LogTreeItem::wantedHiddenCount() const {
    const RunLogReading* run = runLog();
    return run ? run->hiddenItems() : 0;
}

// Says where new rows go without putting them in. Each `at` counts in children_ as it stands now,
// so a caller that inserts from the front must shift later places by the rows already put in. With
// children [event, b, d] and new rows event x, items c and a, the result is x and a at 1, then c
// at 2.
std::vector<LogTreeItem::Placement>
LogTreeItem::placementsOf(std::vector<std::shared_ptr<LogTreeItem>> rows) const {
    std::vector<std::shared_ptr<LogTreeItem>> items;
    Placement others{0, {}};
    for (auto& row : rows)
        (row->kind_ == Kind::Item ? items : others.rows).push_back(std::move(row));
    const auto firstItem = std::find_if(children_.begin(), children_.end(),
                                        [](const auto& child) { return child->kind_ == Kind::Item; });
    // Rows that are not items go just before the first item, or at the end when there is none.
    others.at = int(firstItem - children_.begin());
    std::vector<Placement> placements;
    if (!others.rows.empty()) placements.push_back(std::move(others));
    sortBySortString(items);
    // Each new item after the children not greater: found by halves, the children being in
    // order, and never before the place of the new item before it.
    auto from = firstItem;
    for (auto& item : items) {
        const QString key = item->sortString();
        // The first child greater than the key is sought, so a new item lands after those that
        // compare equal to it.
        from = std::upper_bound(from, children_.end(), key, [](const QString& k, const auto& child) {
            return compareSortStrings(child->sortString(), k) > 0;
        });
        const int at = int(from - children_.begin());
        // Neighbours bound for the same place share one placement, so they can be inserted in one
        // go.
        if (placements.empty() || placements.back().at != at) placements.push_back({at, {}});
        placements.back().rows.push_back(std::move(item));
    }
    return placements;
}

void LogTreeItem::insertChild(int index, std::shared_ptr<LogTreeItem> row) {
    children_.insert(children_.begin() + index, std::move(row));
}

void LogTreeItem::insertChildren(int index, std::vector<std::shared_ptr<LogTreeItem>> rows) {
    children_.insert(children_.begin() + index, std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
}

void LogTreeItem::removeChild(int index) {
    children_.erase(children_.begin() + index);
}

void LogTreeItem::removeChildren(int first, int last) {
    // `last` is itself removed, hence the one more: 2 to 4 takes out three rows.
    children_.erase(children_.begin() + first, children_.begin() + last + 1);
}

// Empties both stores. With built_ cleared, a run's events() is empty again until its children are
// rebuilt.
void LogTreeItem::dropChildren() {
    children_.clear();
    if (parts_) parts_->block = PreviewChildBlock();
    built_ = false;
}

LogTreeItem* LogTreeItem::childAt(int index, bool* made) {
    if (made) *made = false;
    if (index < 0) return nullptr;
    if (index < int(children_.size())) return children_[std::size_t(index)].get();
    // The block's rows follow those in children_: with three of them, index 5 is place 2 in the
    // block.
    const int place = index - int(children_.size());
    if (!parts_ || place >= parts_->block.size()) return nullptr;
    PreviewChildBlock& block = parts_->block;
    if (LogTreeItem* row = block.made(place)) return row;
    auto row = std::make_shared<LogTreeItem>(Making{}, Kind::Preview, nullptr, this, context_);
    row->hasMenu_ = true;
    row->inBlock_ = true;
    row->placeHint_ = place;
    // The facts pass from the block to the row here, and giveBackBlockRow() returns them, so they
    // have one home at a time.
    row->preview_ = block.takeFacts(place, row);
    if (made) *made = true;
    return row.get();
}

void LogTreeItem::appendBlockRow(PreviewRowFacts facts) {
    parts().block.append(std::move(facts));
}

void LogTreeItem::reserveBlock(int count) {
    parts().block.reserve(count);
}

// Turns a made row back into bare facts. It refuses when the row holds state that the facts could
// not restore (children, a load under way, parts), is marked as kept, or has an owner besides the
// block.
bool LogTreeItem::giveBackBlockRow(int place) {
    if (!parts_) return false;
    PreviewChildBlock& block = parts_->block;
    LogTreeItem* row = block.made(place);
    if (!row || row->kept_ || row->built_ || row->loading_ || row->parts_ ||
        block.madeUseCount(place) > 1)
        return false;
    block.giveBack(place, std::move(row->preview_));
    return true;
}

// Searches children_ only, so a row made from the block gives -1.
int LogTreeItem::indexOfChild(const LogTreeItem* row) const {
    // Rows move by as many as were put in or taken out before them: looked for outwards.
    const int count = int(children_.size());
    // The inner max keeps the upper bound from falling to -1 for an empty list, which std::clamp
    // does not allow.
    const int hint = std::clamp(row->placeHint_, 0, std::max(0, count - 1));
    for (int distance = 0; hint - distance >= 0 || hint + distance < count; ++distance)
        for (const int at : {hint - distance, hint + distance})
            if (at >= 0 && at < count && children_[std::size_t(at)].get() == row) {
                // Remembered for the next search, which then starts here. From a hint of 10 the
                // order is 10, 9, 11, 8, 12 and so on.
                row->placeHint_ = at;
                return at;
            }
    return -1;
}

int LogTreeItem::compareSortStrings(const QString& a, const QString& b) {
    return sortCollator().compare(a, b);
}

void LogTreeItem::sortBySortString(std::vector<std::shared_ptr<LogTreeItem>>& rows) {
    sortBySortStrings(rows,
                      [](const std::shared_ptr<LogTreeItem>& row) { return row->sortString(); });
}

// The key sortString() gives for the node's row, to be had without one. The two must agree, or
// rows would be sorted by one order and looked up by another.
QString LogTreeItem::sortStringOf(const LogTreeNode* node) {
    const auto* item = dynamic_cast<const LogItem*>(node);
    return item ? item->displayName() : QStringLiteral("....");
}

QString LogTreeItem::sortString() const {
    return kind_ == Kind::Item ? logItem()->displayName() : QStringLiteral("....");
}

QList<Event*> LogTreeItem::events() const {
    if (LogItem* item = logItem()) return item->events();
    // A run shows its root item's events as its own, but only once its children are built.
    if (RunLogReading* run = runLog(); run && built_) return run->rootLogItem()->events();
    return {};
}

int LogTreeItem::worstEventSeverity() const {
    int worst = 0;
    for (const Event* e : events())
        worst = std::max(worst, e->severity());
    return worst;
}

qreal LogTreeItem::rowHeight() const {
    return rowHeightFor(eventLineCount());
}

qreal LogTreeItem::rowHeightFor(int lines) {
    if (lines == 0) return kStandardRowHeight;
    const qreal small = widgets::smallSystemFont(QApplication::font()).pointSizeF();
    // Two lines in a small font of 9 points make (9 + 3) * 2 + 17 = 41.
    return (small + 3.0) * qreal(lines) + kStandardRowHeight;
}

int LogTreeItem::eventLineCount() const {
    // A preview's error names its cause on a line of its own, as a logged item its events.
    if (kind_ == Kind::Preview) return preview_.hasCause() ? 1 : 0;
    // One event with a severity is enough to give every event a line: three events, one of
    // severity 1, make three lines, while three of severity 0 make none.
    return kind_ == Kind::Item && worstEventSeverity() != 0 ? int(events().size()) : 0;
}

QIcon LogTreeItem::icon() const {
    LogItem* item = logItem();
    if (!item) return {};
    // Once kept, the badged picture hides later changes of the item's icon or action until
    // cachedIcon_ is reset.
    if (!cachedIcon_.isNull()) return cachedIcon_;
    QPixmap pixmap = item->icon().pixmap(kIconSize, kIconSize);
    const QPixmap action = app::imageForAction(item->action());
    if (!action.isNull() && !pixmap.isNull())
        pixmap = app::badgeImage(pixmap, action.scaled(kBadgeSize, kBadgeSize, Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
    // A null pixmap makes a null icon, which the test above does not take for a kept one, so the
    // next call tries again.
    cachedIcon_ = QIcon(pixmap);
    return cachedIcon_;
}

// An item takes the colour of its worst event, an event its own. Kinds other than these two keep
// severity 0 and get no pill.
std::optional<QColor> LogTreeItem::bgOvalColor() const {
    int severity = 0;
    if (kind_ == Kind::Item) severity = worstEventSeverity();
    else if (Event* e = event()) severity = e->severity();
    switch (severity) {
    case 1:
        return QColor::fromRgbF(1.0f, 1.0f, 0.0f, 0.25f);
    case 2:
        return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.25f);
    default:
        return std::nullopt;
    }
}

RowBackground LogTreeItem::bgRectColor() const {
    const QPalette palette = context_->palette ? context_->palette() : QApplication::palette();
    const bool key = context_->isKeyWindow();
    const LogTreeItem* above = parent();
    // Tested before the top-level check below, which would leave these rows without a tint.
    if ((kind_ == Kind::Preview && !isTopLevel()) ||
        (kind_ == Kind::HiddenItems && above && above->isPreviewItem())) {
        // A preview's rows are tinted with the highlight, lighter in a window in the back.
        QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
        tint.setAlphaF(key ? 0.2f : 0.1f);
        return {tint, {}};
    }
    if (!isTopLevel() || kind_ == Kind::Item || kind_ == Kind::Event) return {};
    if (!key) return {palette.color(QPalette::Inactive, QPalette::Mid), {}};
    // A preview's top row has no node, so `run` is null and the row gets the band of an ended run.
    const auto* run = dynamic_cast<const model::AbstractRunLog*>(node_);
    // The band is the highlight mixed into the list's background, never the highlight itself:
    // the selected run must stand out from the others, and its name reads in the text colour.
    // A run under way is told apart from an ended one by a paler band of the same colour.
    const float share = run && run->result() == model::kRunResultInProgress ? 0.22f : 0.4f;
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // The lower end takes 0.7 of the share: an ended run fades from 0.4 to 0.28, one under way
    // from 0.22 to about 0.15.
    return {{},
            widgets::GZGradient::gradientWithBeginningColor(mixed(base, highlight, share),
                                                            mixed(base, highlight, share * 0.7f))};
}

} // namespace vorn::logs
