/*
 * Turns the stored day and hour masks into answers about single days and hours, and into the clock
 * times that nextWeeklyRun searches.
 */
#include "core/model/WeeklySchedule.h"

#include "core/model/WeeklyRunSearch.h"

namespace vorn::model {

namespace {

// The range is checked before the shift, because shifting by a negative or too large count is
// undefined.
bool bitAt(quint32 mask, int index, int count) {
    return index >= 0 && index < count && (mask & (1u << index)) != 0;
}

} // namespace

bool WeeklySchedule::dayAtIndex(int index) const {
    return bitAt(days(), index, 7);
}

bool WeeklySchedule::hourAtIndex(int hour) const {
    return bitAt(hours(), hour, 24);
}

std::optional<QDateTime>
WeeklySchedule::nextRunFromDate(const std::optional<QDateTime>& date) const {
    if (!date) return std::nullopt;
    const quint32 selectedHours = hours();
    QList<QTime> times;
    // Counting upwards gives the ascending order that nextWeeklyRun needs: hours 0x201 yields
    // 00:00 and 09:00.
    for (int hour = 0; hour < 24; ++hour)
        if (bitAt(selectedHours, hour, 24)) times.append(QTime(hour, 0));
    return nextWeeklyRun(*date, days(), times);
}

} // namespace vorn::model
