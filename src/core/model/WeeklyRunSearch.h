#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

#include <optional>

namespace vorn::model {

// Bits of a weekly rule's day mask: bit 0 Sunday, bit 1 Monday, ... bit 6 Saturday.
constexpr quint32 kWeekDaysMask = 0x7F;

// Bit of the day mask for a date's day of the week.
quint32 weekDayBit(const QDate& date);

// The first moment strictly after `after` at which the local clock shows one of `times`
// (valid, ascending) on a day selected in `days`; none when nothing is selected. Each candidate
// is built from its calendar date and clock time, so it keeps its wall-clock time across
// daylight-saving changes. Looks at most eight days ahead (a week and the starting day).
std::optional<QDateTime> nextWeeklyRun(const QDateTime& after, quint32 days,
                                       const QList<QTime>& times);

} // namespace vorn::model
