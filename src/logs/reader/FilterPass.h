#pragma once

#include "logs/reader/LogFilter.h"

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <vector>

namespace vorn::logs {

class LogItem;

// One walk of a filter over the items below an item: children before their parent, without
// recursion, as many slices of it as the caller likes. Every item met is settled: whether it
// or anything below it shows. A slice reads the tree in place, so its caller holds a look at
// the tree for the slice (TreeLock::Reading). Between two slices the reader may add items and
// events: the walk goes through the children an item had when the walk came to it, never
// chasing a reader that adds them faster; what came later, and an item whose events came
// after it was settled, wait for the next walk.
class FilterPass {
public:
    // `withTop`: the item itself is settled last, else only the items below it.
    FilterPass(LogItem& top, LogFilter filter, bool withTop);

    // Walks on until the walk is through or `budget` has passed; whether it is through.
    bool walkFor(std::chrono::nanoseconds budget);
    // Walks on until the walk is through.
    void walkAll() { walkFor(std::chrono::nanoseconds::max()); }

    const LogFilter& filter() const { return filter_; }
    // The items settled hidden so far, folders aside.
    std::uint32_t hidden() const { return hidden_; }

private:
    struct Step {
        LogItem* item;
        qsizetype nextChild = 0;
        qsizetype endChild = -1; // the children it had when the walk came to it, once known
    };
    void settle(LogItem& item);

    LogFilter filter_;
    LogItem* top_;
    bool withTop_;
    std::vector<Step> pending_;
    std::uint32_t hidden_ = 0;
};

} // namespace vorn::logs
