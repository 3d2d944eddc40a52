#pragma once

#include "logs/reader/ChildIndex.h"
#include "logs/reader/LogTreeNode.h"
#include "logs/reader/NodeExtras.h"

#include <QIcon>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::logs {

class Event;
class RunLogLoad;
class RunLogReading;
class TreeLock;

// One item that a run log names, with the events logged for it and the items below it. The
// reader thread adds children and events while the main thread reads them: those go under the
// tree's lock, and an item's events and children only ever grow. Everything else (details,
// icon, view row, filtering) is the main thread's.
//
// A large log holds a million items or more, and the memory they take is most of what reading
// costs: an item keeps what every item has in one small object (its name stays with the
// load), what fewer items have (children, events, details) in a part made when needed, and
// the run log keeps what the window adds (details read, icon, row) for the few items it shows.
// The load makes and owns the items, and its events.
class LogItem final : public LogTreeNode {
public:
    // The root item of the load's tree: the run log is its parent; it has no name.
    explicit LogItem(RunLogLoad& load);
    // An item below parent, named with a name the load keeps.
    LogItem(LogItem* parent, const char16_t* name, std::uint32_t nameSize, int action,
            std::uint64_t detailsOffset);
    ~LogItem() override;
    LogItem(const LogItem&) = delete;
    LogItem& operator=(const LogItem&) = delete;

    RunLogReading* runLog() const;
    // The parent item, or the run log for the root item.
    LogTreeNode* parent() const;
    // The parent item; nullptr for the root item.
    LogItem* parentItem() const { return parentItem_; }
    // The last component of the subpath as text (names that are not UTF-8 hold their stray
    // bytes as the private-use characters of core/util/NameBytes.h).
    QStringView name() const { return QStringView(name_, qsizetype(nameSize_)); }
    // The name with each stray byte shown as "\xHH".
    QString displayName() const;
    // The names from the root's child down to this item, joined by "/"; none for the root.
    std::optional<QString> subpath() const;
    bool parentWasSynch() const;
    // The action byte of the entry that made the item (read as unsigned).
    int action() const { return action_; }
    std::uint64_t detailsOffset() const;
    // "LogItem<0x...>: <subpath>".
    QString description() const;

    // Empty before the first event; a snapshot that later events don't change.
    QList<Event*> events() const;
    // In the order they were read; a snapshot that later children don't change.
    QList<LogItem*> children() const;
    // The item's details record, read once on first request; none without details or when
    // they can't be read. Main thread.
    const std::optional<QVariantMap>& details();

    // Makes this item the event's log item and adds it. The reader thread's, holding the
    // tree's lock; the load owns the event.
    void addEvent(Event* event);
    // ".." answers the parent item (nullptr above the root). Any other name answers the child
    // of that name, made with the action and details offset when missing; a child that exists
    // keeps its own. The reader thread's alone, holding the tree's lock: only it adds children.
    LogItem* childWithName(QStringView name, int action, std::uint64_t detailsOffset);
    // The same for a name given as Latin-1 (the reader passes ASCII names so).
    LogItem* childWithName(QLatin1StringView name, int action, std::uint64_t detailsOffset);

    // The file's icon where a root of the run still has the item, found off the main thread
    // (the row shows the icon for the name until then), else the icon for the name. Main thread.
    QIcon icon();
    void setCachedIcon(const QIcon& icon);
    // The lock over the tree the item belongs to, which its load keeps as long as the item.
    TreeLock& treeLock() const;

    // Whether the action mask shows an item of that action (compared as unsigned).
    static bool actionMatchesFlags(int action, std::uint16_t flags);
    bool matchesActionFlags(std::uint16_t flags) const { return actionMatchesFlags(action_, flags); }

    QList<LogTreeNode*> treeChildren() override;
    LogTreeNode* treeParent() const override { return parent(); }
    std::shared_ptr<LogTreeItem> viewItem() const override;
    void setViewItem(std::shared_ptr<LogTreeItem> item) override;
    // Filters the items below first, then this one; every hidden item but a folder counts in
    // the run log's hidden count.
    void filterItemAndChildren(const LogFilter& filter) override;

private:
    friend class FilterPass;

    // The reader's, made at the first child or event, or with the item when it has details.
    struct Contents {
        QList<LogItem*> children;
        ChildIndex childIndex; // the reader thread's
        QList<Event*> events;
        std::uint64_t detailsOffset = 0;
    };

    // The caller holds the tree's lock.
    bool logItemMatchesFilterCriteria(const LogFilter& filter) const;
    bool logItemAndChildrenMatchesFilterCriteria(const LogFilter& filter) const;
    const QList<LogItem*>& childrenInPlace() const;
    template <typename Name>
    LogItem* childNamed(Name name, int action, std::uint64_t detailsOffset);
    Contents& contents();
    NodeExtras& extras() const;

    std::uint8_t action_ = 0;
    std::uint32_t nameSize_ = 0;
    RunLogLoad* load_;
    LogItem* parentItem_ = nullptr;
    const char16_t* name_ = nullptr; // kept by the load
    std::unique_ptr<Contents> contents_;
};

} // namespace vorn::logs
