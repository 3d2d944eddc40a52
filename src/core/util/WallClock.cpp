#include "core/util/WallClock.h"

#include <QTimeZone>

#include <ctime>
#include <limits>

namespace vorn {

namespace {

// Milliseconds east of UTC of the local clock at a moment. Straight from the C library: the
// caller has read the zone (tzset) once for all its questions.
qint64 localOffsetAt(qint64 msecsSinceEpoch) {
    const time_t seconds =
        time_t(msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : (msecsSinceEpoch - 999) / 1000);
    struct tm fields {};
    if (!::localtime_r(&seconds, &fields)) return 0;
    return qint64(fields.tm_gmtoff) * 1000;
}

} // namespace

QDateTime localWallClockTime(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) return {};
    ::tzset(); // the zone may have changed since it was last read
    // The clock reading counted as if it were UTC: the moment is that minus the offset in force.
    const QDateTime utcReading(date, time, QTimeZone::utc());
    // Offsets a day either side of the reading: a zone changes at most once in between.
    constexpr qint64 kDay = 24 * 60 * 60 * 1000;
    // A date no clock shows (from a damaged file, say) has no moment: the day either side and
    // the offsets taken from it would overflow.
    constexpr qint64 kFarthest = std::numeric_limits<qint64>::max() / 2;
    if (!utcReading.isValid()) return {};
    const qint64 reading = utcReading.toMSecsSinceEpoch();
    if (reading < -kFarthest || reading > kFarthest) return {};
    const qint64 offsetBefore = localOffsetAt(reading - kDay);
    const qint64 offsetAfter = localOffsetAt(reading + kDay);

    qint64 earliest = 0;
    bool found = false;
    for (const qint64 offset : {offsetBefore, offsetAfter}) {
        const qint64 moment = reading - offset;
        if (localOffsetAt(moment) != offset) continue;
        if (!found || moment < earliest) earliest = moment;
        found = true;
    }
    if (!found && offsetAfter > offsetBefore) {
        // The clock jumps over the reading: find the moment of the jump, where the later
        // offset starts. It lies between the two readings' moments.
        qint64 low = reading - offsetAfter;   // still the earlier offset
        qint64 high = reading - offsetBefore; // already the later offset
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            if (localOffsetAt(middle) == offsetAfter)
                high = middle;
            else
                low = middle;
        }
        earliest = high;
        found = true;
    }
    if (!found) return QDateTime(date, time, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(earliest, Qt::LocalTime);
}

} // namespace vorn
