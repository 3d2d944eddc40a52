#pragma once

#include "core/model/ScheduleRule.h"

namespace vorn::schedules {

// Runs once, at "date".
class DateSchedule : public model::ScheduleRule {
public:
    // The one time to run, as a local date; invalid when none is stored.
    QDateTime date() const;

    using ScheduleRule::nextRunFromDate;
    // The date when it is not earlier than the given one (an equal date is still to come).
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override;
    // "One-time run: " and the date in the user's short date-and-time format.
    QString stringValue() const override;
};

} // namespace vorn::schedules
