#include "logs/Event.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Severity.h"
#include "logs/LogFilter.h"
#include "logs/LogItem.h"
#include "logs/RunLogReading.h"

namespace vorn::logs {

Event::Event(std::uint16_t code, std::uint8_t errorDomain, std::int32_t errorCode,
             std::uint64_t detailsOffset)
    : detailsOffset_(detailsOffset), errorCode_(errorCode), code_(code), errorDomain_(errorDomain) {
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
    if (!detailsRead_ && detailsOffset_ != 0) {
        if (RunLogReading* log = runLog()) {
            details_ = log->detailsAtOffset(detailsOffset_);
            detailsRead_ = true;
        }
    }
    return details_;
}

LogTreeNode* Event::treeParent() const {
    return logItem_;
}

void Event::filterItemAndChildren(const LogFilter& filter) {
    setMatchesFiltering(filter.showsSeverity(severity()));
}

} // namespace vorn::logs
