#pragma once

#include "logs/ChildIndex.h"
#include "logs/LogTreeNode.h"
#include "logs/TreeLock.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::logs {

class Event;
class RunLogReading;

// One item that a run log names, with the events logged for it and the items below it. The
// reader thread adds children and events while the main thread reads them: those go under the
// tree's lock, and an item's events and children only ever grow. Everything else (details,
// icon, filtering) is the main thread's.
class LogItem final : public LogTreeNode {
public:
    // The root item has the run log as parent and no name; the tree's lock guards the whole tree.
    LogItem(RunLogReading* runLog, LogTreeNode* parent, QString name, bool parentWasSynch,
            TreeLock& treeLock);
    ~LogItem() override;
    LogItem(const LogItem&) = delete;
    LogItem& operator=(const LogItem&) = delete;

    RunLogReading* runLog() const { return runLog_; }
    // The parent item, or the run log for the root item.
    LogTreeNode* parent() const { return parent_; }
    // The parent item; nullptr for the root item.
    LogItem* parentItem() const { return parentItem_; }
    // The last component of the subpath as text (names that are not UTF-8 hold their stray
    // bytes as the private-use characters of core/util/NameBytes.h).
    const QString& name() const { return name_; }
    std::uint32_t nameHash() const { return nameHash_; }
    // The name with each stray byte shown as "\xHH".
    QString displayName() const;
    // The names from the root's child down to this item, joined by "/"; none for the root.
    std::optional<QString> subpath() const;
    bool parentWasSynch() const { return parentWasSynch_; }
    int action() const { return action_; }
    void setAction(int action) { action_ = action; }
    std::uint64_t detailsOffset() const { return detailsOffset_; }
    void setDetailsOffset(std::uint64_t offset) { detailsOffset_ = offset; }
    // "LogItem<0x...>: <subpath>".
    QString description() const;

    // Empty before the first event; a snapshot that later events don't change.
    QList<Event*> events() const;
    // In the order they were read; a snapshot that later children don't change.
    QList<LogItem*> children() const;
    // The item's details record, read once on first request; none without details or when
    // they can't be read. Main thread.
    const std::optional<QVariantMap>& details();

    // Takes the event and makes this item its log item. The reader thread's, holding the tree's
    // lock.
    void addEvent(std::unique_ptr<Event> event);
    // ".." answers the parent item (nullptr above the root). Any other name answers the child
    // of that name, made with the action and details offset when missing; a child that exists
    // keeps its own. The reader thread's alone, holding the tree's lock: only it adds children.
    LogItem* childWithName(QStringView name, int action, std::uint64_t detailsOffset);
    LogItem* childWithName(QStringView name) { return childWithName(name, 0, 0); }

    // The file's icon where a root of the run still has the item, found off the main thread
    // (the row shows the icon for the name until then), else the icon for the name. Main thread.
    QIcon icon();
    void setCachedIcon(const QIcon& icon) { cachedIcon_ = icon; }

    // Whether the action mask shows the item's action.
    bool matchesActionFlags(std::uint16_t flags) const;
    bool logItemMatchesFilterCriteria(const LogFilter& filter) const;
    bool logItemAndChildrenMatchesFilterCriteria(const LogFilter& filter) const;

    QList<LogTreeNode*> treeChildren() override;
    LogTreeNode* treeParent() const override { return parent_; }
    std::shared_ptr<LogTreeItem> viewItem() const override;
    // Filters the items below first, then this one; every hidden item but a folder counts in
    // the run log's hidden count.
    void filterItemAndChildren(const LogFilter& filter) override;

private:
    LogItem(LogItem* parent, QStringView name, std::uint32_t nameHash, int action,
            std::uint64_t detailsOffset);

    RunLogReading* runLog_;
    LogTreeNode* parent_;
    LogItem* parentItem_ = nullptr;
    QString name_;
    std::uint32_t nameHash_ = 0;
    int action_ = 0;
    bool parentWasSynch_;
    bool detailsRead_ = false;
    bool iconLookedUp_ = false;
    std::uint64_t detailsOffset_ = 0;
    TreeLock* treeLock_;
    QList<Event*> events_;     // owned
    QList<LogItem*> children_; // owned
    ChildIndex childIndex_;    // the reader thread's
    std::optional<QVariantMap> details_;
    QIcon cachedIcon_;
};

} // namespace vorn::logs
