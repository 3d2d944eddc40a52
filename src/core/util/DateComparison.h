#pragma once

#include <QDateTime>

namespace vorn {

// Dates at most slopSeconds apart count as the same; otherwise the ordinary order.
// Answers -1, 0 or 1.
int compareWithSlop(const QDateTime& date, const QDateTime& other, quint64 slopSeconds);

} // namespace vorn
