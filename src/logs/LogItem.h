#pragma once

#include "logs/LogTreeNode.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::logs {

// A child's name as the key of its parent's table. Its hash is a fast one: Qt's own hash of
// text is built to resist crafted keys and costs several times as much, and a log of a
// million items spends most of its reading time hashing names.
struct ChildName {
    QString text;
    bool operator==(const ChildName& other) const { return text == other.text; }
};
size_t qHash(const ChildName& name, size_t seed = 0) noexcept;

class Event;
class RunLogReading;

// One item that a run log names, with the events logged for it and the items below it. The
// reader thread adds children and events while the main thread reads them: those go under the
// item's own lock, and an item's events and children only ever grow. Everything else (details,
// icon, filtering) is the main thread's.
class LogItem final : public LogTreeNode {
public:
    // The root item has the run log as parent and no name.
    LogItem(RunLogReading* runLog, LogTreeNode* parent, QString name, bool parentWasSynch);
    ~LogItem() override;
    LogItem(const LogItem&) = delete;
    LogItem& operator=(const LogItem&) = delete;

    RunLogReading* runLog() const { return runLog_; }
    // The parent item, or the run log for the root item.
    LogTreeNode* parent() const { return parent_; }
    // The parent item; nullptr for the root item.
    LogItem* parentItem() const;
    // The last component of the subpath as text (names that are not UTF-8 hold their stray
    // bytes as the private-use characters of core/util/NameBytes.h).
    const QString& name() const { return name_; }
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
    QList<LogItem*> children() const;
    // The item's details record, read once on first request; none without details or when
    // they can't be read. Main thread.
    const std::optional<QVariantMap>& details();

    // Takes the event and makes this item its log item.
    void addEvent(std::unique_ptr<Event> event);
    // ".." answers the parent item (nullptr above the root). Any other name answers the child
    // of that name, made with the action and details offset when missing; a child that exists
    // keeps its own.
    LogItem* childWithName(const QString& name, int action, std::uint64_t detailsOffset);
    LogItem* childWithName(const QString& name) { return childWithName(name, 0, 0); }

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
    RunLogReading* runLog_;
    LogTreeNode* parent_;
    QString name_;
    int action_ = 0;
    bool parentWasSynch_;
    bool detailsRead_ = false;
    bool iconLookedUp_ = false;
    std::uint64_t detailsOffset_ = 0;
    mutable QMutex lock_;
    QList<Event*> events_;                                 // owned
    std::unique_ptr<QHash<ChildName, LogItem*>> children_; // owned, made with the first child
    std::optional<QVariantMap> details_;
    QIcon cachedIcon_;
};

} // namespace vorn::logs
