/*
 * Implements the items of a run log's tree: finding or adding children by name, holding events,
 * and deciding what a filter shows. Children, events and the details offset sit in a separately
 * allocated part that many paths must expect to be missing. The load creates the items, and its
 * owner, the run log, keeps their details and view extras. The copying getters take the tree lock
 * themselves, while childrenInPlace() and the filter tests read the live lists and rely on the
 * caller's lock.
 */
#include "logs/reader/LogItem.h"

#include "core/util/NameBytes.h"
#include "logs/reader/Event.h"
#include "logs/reader/FilterPass.h"
#include "logs/reader/LogFilter.h"
#include "logs/reader/RunLogLoad.h"
#include "logs/reader/RunLogReading.h"

#include <QStringList>

namespace vorn::logs {

LogItem::LogItem(RunLogLoad& load) : load_(&load) {}

LogItem::LogItem(LogItem* parent, const char16_t* name, std::uint32_t nameSize, int action,
                 std::uint64_t detailsOffset)
    : action_(std::uint8_t(action)), nameSize_(nameSize), load_(parent->load_),
      parentItem_(parent), name_(name) {
    // Offset 0 means no details, so an item without any allocates no contents until it gets an
    // event or a child.
    if (detailsOffset != 0) contents().detailsOffset = detailsOffset;
}

// The load destroys every item and event it made; an item owns only its parts.
LogItem::~LogItem() = default;

RunLogReading* LogItem::runLog() const {
    return load_->owner();
}

// The top item has no parent item; its parent in the tree is the run log itself.
LogTreeNode* LogItem::parent() const {
    if (parentItem_) return parentItem_;
    return runLog();
}

bool LogItem::parentWasSynch() const {
    return load_->parentWasSynch();
}

TreeLock& LogItem::treeLock() const {
    return load_->treeLock();
}

// Allocates on first use, so it is for code about to write. Readers test contents_ instead and
// treat null as empty.
LogItem::Contents& LogItem::contents() {
    if (!contents_) contents_ = std::make_unique<Contents>();
    return *contents_;
}

NodeExtras& LogItem::extras() const {
    return runLog()->extrasOf(this);
}

std::uint64_t LogItem::detailsOffset() const {
    TreeLock::Reading reading(treeLock());
    return contents_ ? contents_->detailsOffset : 0;
}

QString LogItem::displayName() const {
    return nameTextForDisplay(name());
}

// The top item has no subpath, and its name is left out of the others': a file c in b in a gives
// "a/b/c".
std::optional<QString> LogItem::subpath() const {
    if (!parentItem()) return std::nullopt;
    QStringList names;
    for (const LogItem* item = this; item->parentItem(); item = item->parentItem())
        names.prepend(item->name().toString());
    return names.join(QLatin1Char('/'));
}

QString LogItem::description() const {
    return QStringLiteral("LogItem<0x%1>: %2")
        .arg(quintptr(this), 0, 16)
        .arg(subpath().value_or(QString()));
}

// Returns a list of its own, so events the reader adds later don't change what the caller walks.
QList<Event*> LogItem::events() const {
    TreeLock::Reading reading(treeLock());
    return contents_ ? contents_->events : QList<Event*>();
}

QList<LogItem*> LogItem::children() const {
    TreeLock::Reading reading(treeLock());
    return contents_ ? contents_->children : QList<LogItem*>();
}

const std::optional<QVariantMap>& LogItem::details() {
    return runLog()->detailsOf(this, detailsOffset());
}

void LogItem::addEvent(Event* event) {
    event->setLogItem(this);
    contents().events.append(event);
}

LogItem* LogItem::childWithName(QStringView name, int action, std::uint64_t detailsOffset) {
    return childNamed(name, action, detailsOffset);
}

LogItem* LogItem::childWithName(QLatin1StringView name, int action,
                                std::uint64_t detailsOffset) {
    return childNamed(name, action, detailsOffset);
}

template <typename Name>
LogItem* LogItem::childNamed(Name name, int action, std::uint64_t detailsOffset) {
    // Lets a path in the log climb one level; at the top item this gives null.
    if (name == QLatin1StringView("..")) return parentItem();
    Contents& mine = contents();
    const std::uint32_t hash = ChildIndex::hashOf(name);
    // A name seen again returns the child already there, and the action and details offset passed
    // with it are dropped.
    if (LogItem* child = mine.childIndex.find(mine.children, name, hash)) return child;
    LogItem* child = load_->newItem(this, name, action, detailsOffset);
    mine.children.append(child);
    // The child is appended first, because the index stores places in this list and sizes its
    // table by the list's length.
    mine.childIndex.add(mine.children, mine.children.size() - 1, hash);
    return child;
}

void LogItem::setCachedIcon(const QIcon& icon) {
    extras().cachedIcon = icon;
}

// Actions 0 to 5 each test one bit: action 3 tests 8 << 3 = 64, the copy bit. Action 6 needs all
// six bits set, and 7 to 9 never match. Larger codes count as copies, as do negative ones, which
// the cast turns into large numbers.
bool LogItem::actionMatchesFlags(int actionCode, std::uint16_t flags) {
    const auto action = static_cast<unsigned>(actionCode);
    if (action <= 5) return (flags & (actionBit::kNothing << action)) != 0;
    if (action == 6) return (flags & actionBit::kAllActions) == actionBit::kAllActions;
    if (action <= 9) return false;
    return (flags & actionBit::kCopy) != 0;
}

bool LogItem::logItemMatchesFilterCriteria(const LogFilter& filter) const {
    if (!filter.searchString.isEmpty() && !name().contains(filter.searchString, Qt::CaseInsensitive))
        return false;
    // Action 6 passes here whatever the flags are. They count for it only when it has no events;
    // otherwise its events' severities decide.
    if (action_ != 6 && !matchesActionFlags(filter.actionFlags)) return false;
    // Looked at in place rather than copied: filtering visits every item.
    const bool noEvents = !contents_ || contents_->events.isEmpty();
    // An item without events counts as a success, so it shows only while successes do.
    if (noEvents && filter.showSuccess) return action_ != 6 || matchesActionFlags(filter.actionFlags);
    if (noEvents) return false;
    // With all three switches on, the events needn't be walked.
    if (filter.showSuccess && filter.showWarning && filter.showError) return true;
    for (const Event* e : std::as_const(contents_->events))
        if (filter.showsSeverity(e->severity())) return true;
    return false;
}

// The reference is to the live list, so it must be used only while the caller holds a reading lock
// on the tree.
const QList<LogItem*>& LogItem::childrenInPlace() const {
    static const QList<LogItem*> none;
    return contents_ ? contents_->children : none;
}

// Reads the stored answers of the direct children, so those must be settled first. A match further
// down arrives here level by level.
bool LogItem::logItemAndChildrenMatchesFilterCriteria(const LogFilter& filter) const {
    if (logItemMatchesFilterCriteria(filter)) return true;
    for (const LogItem* child : childrenInPlace())
        if (child->matchesFiltering()) return true;
    return false;
}

QList<LogTreeNode*> LogItem::treeChildren() {
    QList<LogTreeNode*> nodes;
    for (LogItem* child : children())
        nodes.append(child);
    return nodes;
}

// The top item shares the run log's view item; other items have one only if extras were stored for
// them.
std::shared_ptr<LogTreeItem> LogItem::viewItem() const {
    if (!parentItem()) return runLog()->viewItem();
    const NodeExtras* mine = runLog()->extrasIfAny(this);
    return mine ? mine->viewItem : nullptr;
}

void LogItem::setViewItem(std::shared_ptr<LogTreeItem> item) {
    extras().viewItem = std::move(item);
}

void LogItem::filterItemAndChildren(const LogFilter& filter) {
    // One look at the tree for the whole walk, which reads children and events in place.
    TreeLock::Reading reading(treeLock());
    // True settles this item as well, after everything below it.
    FilterPass pass(*this, filter, true);
    pass.walkAll();
    runLog()->addHiddenCount(pass.hidden());
}

} // namespace vorn::logs
