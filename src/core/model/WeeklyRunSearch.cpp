#include "core/model/WeeklyRunSearch.h"

#include "core/util/WallClock.h"

namespace vorn::model {

quint32 weekDayBit(const QDate& date) {
    return 1u << (date.dayOfWeek() % 7); // Qt counts Monday 1 .. Sunday 7
}

std::optional<QDateTime> nextWeeklyRun(const QDateTime& after, quint32 days,
                                       const QList<QTime>& times) {
    if (!after.isValid() || (days & kWeekDaysMask) == 0 || times.isEmpty()) return std::nullopt;
    const QDateTime local = after.toLocalTime();
    const QDate firstDay = local.date();
    for (int dayIndex = 0; dayIndex <= 7; ++dayIndex) {
        const QDate day = firstDay.addDays(dayIndex);
        if ((days & weekDayBit(day)) == 0) continue;
        for (const QTime& time : times) {
            // A clock time before the starting one comes before the start, even where the
            // clock is put back (its earlier showing is the one that counts).
            if (dayIndex == 0 && time < local.time()) continue;
            const QDateTime candidate = localWallClockTime(day, time);
            if (candidate > after) return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vorn::model
