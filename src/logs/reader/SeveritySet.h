#pragma once

#include "logs/reader/LogTreeNode.h"

#include <QtGlobal>

#include <cstdint>

namespace vorn::logs {

// The items and run-level events of one severity. The reader thread alone changes the sets,
// under the tree's lock, which it holds anyway; the main thread reads them meanwhile. Which set
// holds a node is kept on the node itself, so asking costs no lookup, and a set keeps no list
// of its own: its size is counted as nodes come and go.
class SeveritySet {
public:
    explicit SeveritySet(int severity) : severity_(severity) {}

    // The reader's, holding the tree's lock: makes the set hold the node (which leaves whatever
    // set held it: see take()).
    void add(LogTreeNode* node) {
        node->severitySet_.store(std::int8_t(severity_), std::memory_order_release);
        ++count_;
    }
    // The reader's, holding the tree's lock: the node leaves the set; add() it to another, if
    // any, at once.
    void take(LogTreeNode* node) {
        if (!contains(node)) return;
        node->severitySet_.store(-1, std::memory_order_release);
        --count_;
    }
    bool contains(const LogTreeNode* node) const { return node->severitySet() == severity_; }
    // The size, for a caller that holds the tree's lock (or reads a finished tree).
    qsizetype sizeWhileLocked() const { return count_; }

private:
    const int severity_;
    qsizetype count_ = 0;
};

} // namespace vorn::logs
