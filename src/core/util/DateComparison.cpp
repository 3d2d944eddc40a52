#include "core/util/DateComparison.h"

#include <cmath>

namespace vorn {

int compareWithSlop(const QDateTime& date, const QDateTime& other, quint64 slopSeconds) {
    const double seconds = (date.toMSecsSinceEpoch() - other.toMSecsSinceEpoch()) / 1000.0;
    if (std::fabs(seconds) <= static_cast<double>(slopSeconds)) return 0;
    return seconds < 0 ? -1 : 1;
}

} // namespace vorn
