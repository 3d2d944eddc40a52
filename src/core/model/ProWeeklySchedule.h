#pragma once

#include "core/model/ScheduleRule.h"

#include <QList>
#include <QTime>

namespace vorn::model {

// Runs at each listed time of day ("times", ScheduleTime objects with "hour" and "minute") on
// every selected day of the week.
class ProWeeklySchedule : public ScheduleRule {
public:
    // Bit 0 Sunday .. bit 6 Saturday.
    quint32 days() const { return value(u"days").toUInt(); }
    bool dayAtIndex(int index) const;
    // Some listed time has that hour and minute.
    bool matchesHour(int hour, int minute) const;
    // The listed times that are times of a day, ascending, each once. A stored hour of 24 or
    // more or a minute of 60 or more names no time and never runs.
    QList<QTime> timesAscending() const;

    using ScheduleRule::nextRunFromDate;
    // The first listed time after date on a selected day (date's own minute never).
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override;
    // "Mon, Wed, Fri at 09:00, 17:30" in the user's locale.
    QString stringValue() const override;
};

} // namespace vorn::model
