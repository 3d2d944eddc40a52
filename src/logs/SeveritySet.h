#pragma once

#include "logs/LogItem.h"
#include "logs/LogTreeNode.h"
#include "logs/TreeLock.h"

#include <QSet>

#include <atomic>
#include <cstdint>

namespace vorn::logs {

// The items and run-level events of one severity. The reader thread alone changes the sets,
// under the tree's lock, which it holds anyway; the main thread reads them meanwhile. Which set
// holds a node is kept on the node itself, so asking costs no lookup, and a set keeps no list
// of its own: the members are found in the tree when asked for, which is seldom. Its size is
// counted as nodes come and go, so asking for it never walks the tree.
class SeveritySet {
public:
    SeveritySet(int severity, TreeLock& lock, LogItem& root)
        : severity_(severity), lock_(lock), root_(root) {}

    // The reader's, holding the tree's lock: makes the set hold the node (which leaves whatever
    // set held it: see take()).
    void add(LogTreeNode* node) {
        node->severitySet_.store(std::int8_t(severity_), std::memory_order_release);
        ++count_;
        ++changes_;
    }
    // The reader's, holding the tree's lock: the node leaves the set; add() it to another, if
    // any, at once.
    void take(LogTreeNode* node) {
        if (!contains(node)) return;
        node->severitySet_.store(-1, std::memory_order_release);
        --count_;
        ++changes_;
    }
    bool contains(const LogTreeNode* node) const { return node->severitySet() == severity_; }
    // The size, for a caller that holds the tree's lock (or reads a finished tree).
    qsizetype sizeWhileLocked() const { return count_; }
    // The members; made again only after a change, so asking a finished set costs nothing.
    QSet<LogTreeNode*> snapshot() const {
        TreeLock::Reading reading(lock_);
        if (snapshotAt_ != changes_) {
            QSet<LogTreeNode*> nodes;
            nodes.reserve(count_);
            root_.collectInSet(severity_, nodes);
            snapshot_ = std::move(nodes);
            snapshotAt_ = changes_;
            membersGathered_.fetch_add(1, std::memory_order_relaxed);
        }
        return snapshot_;
    }
    // How often snapshot() walked the tree for the members.
    std::uint64_t membersGathered() const {
        return membersGathered_.load(std::memory_order_relaxed);
    }

private:
    const int severity_;
    TreeLock& lock_;
    LogItem& root_;
    qsizetype count_ = 0;
    std::uint64_t changes_ = 0;
    mutable QSet<LogTreeNode*> snapshot_;
    mutable std::uint64_t snapshotAt_ = 0;
    mutable std::atomic<std::uint64_t> membersGathered_{0};
};

} // namespace vorn::logs
