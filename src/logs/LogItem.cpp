/*
 * Holds the tree of items a run log names and decides which of them match a filter. The reader
 * thread grows the tree through childWithName and addEvent, which take no lock themselves and
 * count on the caller holding it. events() and children() lock for themselves and hand out copies
 * that can be walked without it. Filtering works on such copies from the bottom up and leaves a
 * result in each item, which its parent's result then takes in.
 */
#include "logs/LogItem.h"

#include "logs/Event.h"
#include "logs/LogFilter.h"
#include "logs/RunLogReading.h"

#include <QStringList>

#include <vector>

namespace vorn::logs {

// The cast gives null when the parent is the run log, and a null parentItem_ is how the other
// methods recognise the root.
LogItem::LogItem(RunLogReading* runLog, LogTreeNode* parent, QString name, bool parentWasSynch,
                 TreeLock& treeLock)
    : runLog_(runLog), parent_(parent), parentItem_(dynamic_cast<LogItem*>(parent)),
      name_(std::move(name)), nameHash_(ChildIndex::hashOf(name_)),
      parentWasSynch_(parentWasSynch), treeLock_(&treeLock) {}

LogItem::LogItem(LogItem* parent, QStringView name, std::uint32_t nameHash, int action,
                 std::uint64_t detailsOffset)
    : runLog_(parent->runLog_), parent_(parent), parentItem_(parent), name_(name.toString()),
      nameHash_(nameHash), action_(action), parentWasSynch_(parent->parentWasSynch_),
      detailsOffset_(detailsOffset), treeLock_(parent->treeLock_) {}

LogItem::~LogItem() {
    // Without recursion: a log can name folders tens of thousands of levels deep.
    std::vector<LogItem*> doomed;
    auto takeChildren = [&doomed](LogItem& item) {
        for (LogItem* child : std::as_const(item.children_))
            doomed.push_back(child);
        // Emptied so that the delete below runs a destructor that finds no children: it frees only
        // that item's events, and no child is deleted twice.
        item.children_.clear();
    };
    takeChildren(*this);
    while (!doomed.empty()) {
        LogItem* item = doomed.back();
        doomed.pop_back();
        takeChildren(*item);
        delete item;
    }
    qDeleteAll(events_);
}

QString LogItem::displayName() const {
    QString shown;
    shown.reserve(name_.size());
    for (const QChar c : name_) {
        // For example, U+F7E9 less 0xF700 is E9, shown as \xE9.
        if (c.unicode() >= 0xF780 && c.unicode() <= 0xF7FF)
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode() - 0xF700, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

std::optional<QString> LogItem::subpath() const {
    if (!parentItem()) return std::nullopt;
    QStringList names;
    for (const LogItem* item = this; item->parentItem(); item = item->parentItem())
        names.prepend(item->name_);
    return names.join(QLatin1Char('/'));
}

QString LogItem::description() const {
    return QStringLiteral("LogItem<0x%1>: %2")
        .arg(quintptr(this), 0, 16)
        .arg(subpath().value_or(QString()));
}

QList<Event*> LogItem::events() const {
    TreeLock::Reading reading(*treeLock_);
    return events_;
}

QList<LogItem*> LogItem::children() const {
    TreeLock::Reading reading(*treeLock_);
    return children_;
}

const std::optional<QVariantMap>& LogItem::details() {
    // Offset 0 means no details and isn't marked as read, so an offset set later still works. A
    // failed read is marked, and isn't tried again.
    if (!detailsRead_ && detailsOffset_ != 0) {
        details_ = runLog_->detailsAtOffset(detailsOffset_);
        detailsRead_ = true;
    }
    return details_;
}

void LogItem::addEvent(std::unique_ptr<Event> event) {
    Event* added = event.release();
    added->setLogItem(this);
    events_.append(added);
}

LogItem* LogItem::childWithName(QStringView name, int action, std::uint64_t detailsOffset) {
    if (name == u"..") return parentItem();
    const std::uint32_t hash = ChildIndex::hashOf(name);
    if (LogItem* child = childIndex_.find(children_, name, hash)) return child;
    auto* child = new LogItem(this, name, hash, action, detailsOffset);
    children_.append(child);
    // Must follow the append, since the index sizes itself by the list's length and finds names
    // through places in it. Reordering or removing children would leave those places wrong.
    childIndex_.add(children_, children_.size() - 1, hash);
    return child;
}

bool LogItem::matchesActionFlags(std::uint16_t flags) const {
    const auto action = static_cast<unsigned>(action_);
    // Actions 0 to 5 each have a bit counted up from kNothing, so action 2 tests kNothing << 2.
    // Above 9 the copy bit decides, also for a negative action, which turns into a large unsigned
    // number.
    if (action <= 5) return (flags & (actionBit::kNothing << action)) != 0;
    if (action == 6) return (flags & actionBit::kAllActions) == actionBit::kAllActions;
    if (action <= 9) return false;
    return (flags & actionBit::kCopy) != 0;
}

bool LogItem::logItemMatchesFilterCriteria(const LogFilter& filter) const {
    if (!filter.searchString.isEmpty() && !name_.contains(filter.searchString, Qt::CaseInsensitive))
        return false;
    // Action 6 passes any mask here; only when it has no events does the return below ask for all
    // action bits.
    if (action_ != 6 && !matchesActionFlags(filter.actionFlags)) return false;
    // Looked at in place, under the tree's lock, rather than copied: filtering visits every item.
    TreeLock::Reading reading(*treeLock_);
    if (events_.isEmpty() && filter.showSuccess)
        return action_ != 6 || matchesActionFlags(filter.actionFlags);
    if (events_.isEmpty()) return false;
    if (filter.showSuccess && filter.showWarning && filter.showError) return true;
    for (const Event* e : std::as_const(events_))
        if (filter.showsSeverity(e->severity())) return true;
    return false;
}

bool LogItem::logItemAndChildrenMatchesFilterCriteria(const LogFilter& filter) const {
    if (logItemMatchesFilterCriteria(filter)) return true;
    // Reads the results the children have stored, so they must have been filtered first with the
    // same filter.
    for (const LogItem* child : children())
        if (child->matchesFiltering()) return true;
    return false;
}

QList<LogTreeNode*> LogItem::treeChildren() {
    QList<LogTreeNode*> nodes;
    for (LogItem* child : children())
        nodes.append(child);
    return nodes;
}

std::shared_ptr<LogTreeItem> LogItem::viewItem() const {
    if (!parentItem()) return runLog_->viewItem();
    return LogTreeNode::viewItem();
}

void LogItem::filterItemAndChildren(const LogFilter& filter) {
    const auto settle = [&filter](LogItem& item, const QList<LogItem*>& children) {
        bool matches = item.logItemMatchesFilterCriteria(filter);
        for (const LogItem* child : children)
            matches = matches || child->matchesFiltering();
        item.setMatchesFiltering(matches);
        if (!matches && item.action_ != 6) item.runLog_->incrementHiddenCount();
    };
    // Depth first, children before their parent, without recursion. An item without children
    // is settled where it is met: most items of a large log are files.
    struct Step {
        LogItem* item;
        QList<LogItem*> children;
        bool childrenDone;
    };
    std::vector<Step> pending;
    pending.push_back({this, {}, false});
    while (!pending.empty()) {
        if (!pending.back().childrenDone) {
            pending.back().childrenDone = true;
            // Kept in the step so that the item is settled with just the children filtered here;
            // one the reader adds meanwhile is left out of this pass.
            pending.back().children = pending.back().item->children();
            // A copy, because push_back may move the steps and changes which one is last.
            const QList<LogItem*> below = pending.back().children;
            for (LogItem* child : below) {
                if (const QList<LogItem*> grandchildren = child->children(); grandchildren.isEmpty())
                    settle(*child, grandchildren);
                else
                    pending.push_back({child, {}, false});
            }
            // With a leaf a and a folder b below this item, a is settled at once, b is pushed and
            // settled after its own children, and this item comes last.
            continue;
        }
        const Step step = std::move(pending.back());
        pending.pop_back();
        settle(*step.item, step.children);
    }
}

} // namespace vorn::logs
