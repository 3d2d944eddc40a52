#pragma once

#include "logs/LogTreeNode.h"

#include <QMutex>
#include <QSet>

#include <vector>

namespace vorn::logs {

// The items and run-level events of one severity. The reader thread alone changes the sets;
// the main thread reads them meanwhile. Which set holds a node is kept on the node itself, so
// asking costs no lookup; the members are kept in the order they came, under the set's lock.
class SeveritySet {
public:
    explicit SeveritySet(int severity) : severity_(severity) {}

    // Makes the set hold the node (which leaves whatever set held it: see take()).
    void add(LogTreeNode* node) {
        QMutexLocker locked(&lock_);
        members_.push_back(node);
        node->severitySet_.store(std::int8_t(severity_), std::memory_order_release);
        ++count_;
        ++changes_;
    }
    // The node leaves the set; add() it to another, if any, at once.
    void take(LogTreeNode* node) {
        QMutexLocker locked(&lock_);
        if (!contains(node)) return;
        node->severitySet_.store(-1, std::memory_order_release);
        --count_;
        ++changes_;
    }
    bool contains(const LogTreeNode* node) const { return node->severitySet() == severity_; }
    qsizetype size() const {
        QMutexLocker locked(&lock_);
        return count_;
    }
    // The members; made again only after a change, so asking a finished set costs nothing.
    QSet<LogTreeNode*> snapshot() const {
        QMutexLocker locked(&lock_);
        if (snapshotAt_ != changes_) {
            QSet<LogTreeNode*> nodes;
            nodes.reserve(count_);
            for (LogTreeNode* node : members_)
                if (contains(node)) nodes.insert(node);
            snapshot_ = std::move(nodes);
            snapshotAt_ = changes_;
        }
        return snapshot_;
    }

private:
    const int severity_;
    mutable QMutex lock_;
    // Everything ever added; those that left are skipped by their node's mark.
    std::vector<LogTreeNode*> members_;
    qsizetype count_ = 0;
    std::uint64_t changes_ = 0;
    mutable QSet<LogTreeNode*> snapshot_;
    mutable std::uint64_t snapshotAt_ = 0;
};

} // namespace vorn::logs
