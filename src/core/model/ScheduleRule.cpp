/*
 * Supplies the base answers of a schedule rule: the form that takes a script drops it and asks the
 * date-only form. A subclass must therefore override at least one of the two, since reaching the
 * base's date-only form is a programming error.
 */
#include "core/model/ScheduleRule.h"

#include "core/util/InternalError.h"
#include "core/util/LocalizedString.h"

namespace vorn::model {

std::optional<QDateTime> ScheduleRule::nextRunFromDate(const std::optional<QDateTime>& date,
                                                       const Script&) const {
    return nextRunFromDate(date);
}

std::optional<QDateTime> ScheduleRule::nextRunFromDate(const std::optional<QDateTime>&) const {
    VORN_ASSERT(false, "Abstract method; only use from subclass");
    return std::nullopt;
}

QString ScheduleRule::stringValue() const {
    return localizedString("Undefined Scheduling Rule");
}

} // namespace vorn::model
