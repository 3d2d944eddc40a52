#pragma once

#include "core/model/ScheduleRule.h"

namespace vorn::schedules {

// Runs at "hour":"minute" on chosen days of every "stride"-th month, counted from
// "startingMonth" of "startingYear". The days are either days of the month ("days", bit d =
// day d) or occurrences of weekdays ("byWeek": "dayOfWeek" bit i = weekday i, 0 Sunday;
// "weekType" bit 0 the last, bits 1 to 5 the first to fifth).
class MonthlySchedule : public model::ScheduleRule {
public:
    bool byWeek() const { return value(u"byWeek").toBool(); }
    quint32 weekType() const { return value(u"weekType").toUInt(); }
    quint32 dayOfWeek() const { return value(u"dayOfWeek").toUInt(); }
    quint32 days() const { return value(u"days").toUInt(); }
    int hour() const { return value(u"hour").toInt(); }
    int minute() const { return value(u"minute").toInt(); }
    int stride() const { return value(u"stride").toInt(); }
    int startingYear() const { return value(u"startingYear").toInt(); }
    int startingMonth() const { return value(u"startingMonth").toInt(); }

    // The days of the month (1 to 12) of the year that match, as bits: bit d for day d. Days a
    // month doesn't have never match.
    quint32 matchingDaysInMonth(int month, int year) const;

    // The first matching day and time later than date, looking no further than two years
    // after now. None when there is none by then, and for a rule that can't run: a stride of
    // 0, a starting month that is no month, a time that is no time of day.
    std::optional<QDateTime> nextRunAfter(const QDateTime& date, const QDateTime& now) const;

    using ScheduleRule::nextRunFromDate;
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override;
    // "Every month on the first Monday at 9:05", "Every 3 months on days 1 and 15 at 9:05".
    QString stringValue() const override;

private:
    QString dayPartText() const;
};

} // namespace vorn::schedules
