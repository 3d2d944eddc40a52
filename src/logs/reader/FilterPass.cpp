#include "logs/reader/FilterPass.h"

#include "logs/reader/LogItem.h"

#include <QElapsedTimer>

namespace vorn::logs {

namespace {

constexpr int kFolderAction = 6;
// Items settled between two looks at the clock: a look costs more than an item.
constexpr int kItemsPerClockLook = 512;

} // namespace

FilterPass::FilterPass(LogItem& top, LogFilter filter, bool withTop)
    : filter_(std::move(filter)), top_(&top), withTop_(withTop) {
    pending_.push_back({top_});
}

bool FilterPass::walkFor(std::chrono::nanoseconds budget) {
    QElapsedTimer clock;
    clock.start();
    int sinceLook = 0;
    while (!pending_.empty()) {
        if (++sinceLook == kItemsPerClockLook) {
            sinceLook = 0;
            if (std::chrono::nanoseconds(clock.nsecsElapsed()) >= budget) return false;
        }
        // Looked up at every step: the list moves when the reader adds to it.
        Step& step = pending_.back();
        const QList<LogItem*>& children = step.item->childrenInPlace();
        if (step.endChild < 0) step.endChild = children.size();
        if (step.nextChild < step.endChild) {
            LogItem* child = children[step.nextChild++];
            // Most items of a large log are files: settled where they are met.
            if (child->childrenInPlace().isEmpty()) settle(*child);
            else pending_.push_back({child});
            continue;
        }
        const Step done = step;
        pending_.pop_back();
        if (done.item != top_ || withTop_) settle(*done.item);
    }
    return true;
}

void FilterPass::settle(LogItem& item) {
    const bool matches = item.logItemAndChildrenMatchesFilterCriteria(filter_);
    item.setMatchesFiltering(matches);
    if (!matches && item.action() != kFolderAction) ++hidden_;
}

} // namespace vorn::logs
