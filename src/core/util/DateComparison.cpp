#include "core/util/DateComparison.h"

#include <cmath>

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
    const double seconds =
        (msecsOf(date, date.msecs_) - msecsOf(other, other.msecs_)) / 1000.0;
    if (std::fabs(seconds) <= static_cast<double>(slopSeconds)) return 0;
    return seconds < 0 ? -1 : 1;
}

} // namespace vorn
