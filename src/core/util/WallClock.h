#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vorn {

// The moment a local clock shows the given date and time. Where the clock skips that time
// (the night it is put forward) the answer is the first moment after the gap; where it shows
// that time twice (the night it is put back) the answer is the earlier one. So a daily time
// keeps its wall-clock meaning across daylight-saving changes and happens once a day. A date
// millions of years away has no such moment: the answer is invalid.
QDateTime localWallClockTime(const QDate& date, const QTime& time);

} // namespace vorn
