#include "core/util/DateComparison.h"

namespace vorn {

namespace {
// A missing date counts as the instant QDateTime() gives, as it always did here (local midnight
// at the start of 1970), so that no decision changes for an object whose date can't be told.
qint64 msecsOf(const ComparedDate& date, qint64 msecs) {
    return date.isValid() ? msecs : QDateTime().toMSecsSinceEpoch();
}
} // namespace

QDateTime ComparedDate::toDateTime() const {
    return valid_ ? QDateTime::fromMSecsSinceEpoch(msecs_, Qt::UTC) : QDateTime();
}

int compareWithSlop(const ComparedDate& date, const ComparedDate& other, quint64 slopSeconds) {
    const qint64 a = msecsOf(date, date.msecs_);
    const qint64 b = msecsOf(other, other.msecs_);
    // The distance in unsigned arithmetic, exact even where the difference leaves qint64's range.
    const quint64 distance = a < b ? quint64(b) - quint64(a) : quint64(a) - quint64(b);
    // Within the slop when the distance, in whole seconds rounded up, is at most the slop.
    if (distance / 1000 + (distance % 1000 != 0) <= slopSeconds) return 0;
    return a < b ? -1 : 1;
}

} // namespace vorn
