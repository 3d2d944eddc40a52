#include "core/model/ScheduleRule.h"

#include "core/util/InternalError.h"

namespace vorn::model {

std::optional<QDateTime> ScheduleRule::nextRunFromDate(const std::optional<QDateTime>& date,
                                                       const Script&) const {
    return nextRunFromDate(date);
}

std::optional<QDateTime> ScheduleRule::nextRunFromDate(const std::optional<QDateTime>&) const {
    VORN_ASSERT(false, "Abstract method; only use from subclass");
    return std::nullopt;
}

} // namespace vorn::model
