#pragma once

#include "core/model/ScheduleRule.h"

namespace vorn::model {

// Runs at the top of every selected hour of every selected day of the week.
class WeeklySchedule : public ScheduleRule {
public:
    // Bit 0 Sunday .. bit 6 Saturday.
    quint32 days() const { return value(u"days").toUInt(); }
    // Bit h is hour h of the day, 0..23.
    quint32 hours() const { return value(u"hours").toUInt(); }
    bool dayAtIndex(int index) const;
    bool hourAtIndex(int hour) const;

    using ScheduleRule::nextRunFromDate;
    // The top of the first selected hour after date (date's own hour never, even at its top).
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override;
};

} // namespace vorn::model
