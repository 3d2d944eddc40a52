#pragma once

#include "core/model/ScheduleRule.h"

namespace vorn::schedules {

// Runs a fixed time after the script's last run that succeeded or was cancelled.
class DelaySchedule : public model::ScheduleRule {
public:
    enum Unit : int { Hours = 0, Days = 1, Weeks = 2, Months = 3, Minutes = 4 };

    quint32 amount() const { return value(u"value").toUInt(); }
    int unit() const { return value(u"unit").toInt(); }

    // The end of the script's latest run whose end is recorded and that succeeded or was
    // cancelled; none when there is no such run.
    static std::optional<QDateTime> lastFinishedRunEnd(const model::Script& script);

    // The last finished run's end plus the delay when that lies after date; otherwise date plus
    // one hour, day or minute (days for the units of weeks and months), so that a run that is
    // overdue comes soon without running again at once. None without a date or for a unit this
    // rule doesn't know.
    std::optional<QDateTime> nextRunAfter(const std::optional<QDateTime>& date,
                                          const std::optional<QDateTime>& lastRunEnd) const;

    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date,
                                             const model::Script& script) const override;
    // Without the script: as if it had never finished a run.
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override;
    // "3 days after last run".
    QString stringValue() const override;
};

} // namespace vorn::schedules
