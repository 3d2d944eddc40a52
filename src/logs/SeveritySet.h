#pragma once

#include <QMutex>
#include <QSet>

namespace vorn::logs {

class LogTreeNode;

// The items and run-level events of one severity; the reader thread changes it while the main
// thread reads, each under the set's own lock.
class SeveritySet {
public:
    void insert(LogTreeNode* node) {
        QMutexLocker locked(&lock_);
        nodes_.insert(node);
    }
    void remove(LogTreeNode* node) {
        QMutexLocker locked(&lock_);
        nodes_.remove(node);
    }
    bool contains(const LogTreeNode* node) const {
        QMutexLocker locked(&lock_);
        return nodes_.contains(const_cast<LogTreeNode*>(node));
    }
    qsizetype size() const {
        QMutexLocker locked(&lock_);
        return nodes_.size();
    }
    QSet<LogTreeNode*> snapshot() const {
        QMutexLocker locked(&lock_);
        return nodes_;
    }

private:
    mutable QMutex lock_;
    QSet<LogTreeNode*> nodes_;
};

} // namespace vorn::logs
