#include "logs/reader/Event.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Severity.h"
#include "logs/reader/LogFilter.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"

namespace vorn::logs {

Event::Event(std::uint16_t code, std::uint8_t errorDomain, std::int32_t errorCode,
             std::uint64_t detailsOffset)
    : code_(code), errorCode_(errorCode), errorDomain_(errorDomain), detailsOffset_(detailsOffset) {
}

int Event::severity() const {
    // Codes of a newer writer are not a damaged log: they count as errors, quietly (a log can
    // hold a great many of them).
    const EventInfo* info = eventInfo(code_);
    return info ? info->severity : severity::kError;
}

RunLogReading* Event::runLog() const {
    return logItem_ ? logItem_->runLog() : nullptr;
}

const std::optional<QVariantMap>& Event::details() {
    static const std::optional<QVariantMap> none;
    RunLogReading* log = runLog();
    return log ? log->detailsOf(this, detailsOffset_) : none;
}

LogTreeNode* Event::treeParent() const {
    return logItem_;
}

std::shared_ptr<LogTreeItem> Event::viewItem() const {
    const RunLogReading* log = runLog();
    const NodeExtras* mine = log ? log->extrasIfAny(this) : nullptr;
    return mine ? mine->viewItem : nullptr;
}

void Event::setViewItem(std::shared_ptr<LogTreeItem> item) {
    // An event is shown only below its item, so it always has a log here.
    if (RunLogReading* log = runLog()) log->extrasOf(this).viewItem = std::move(item);
}

void Event::filterItemAndChildren(const LogFilter& filter) {
    setMatchesFiltering(filter.showsSeverity(severity()));
}

} // namespace vorn::logs
