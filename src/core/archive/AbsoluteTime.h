#pragma once

#include "core/util/Result.h"

#include <QDateTime>

#include <optional>

namespace vorn::archive {

// Archived dates are seconds since 2001-01-01 00:00:00 UTC; in memory they are QDateTime in
// UTC with millisecond precision.
double absoluteTimeFromDateTime(const QDateTime& dateTime);
// Fails for values that name no representable date (not finite, or beyond hundreds of
// thousands of years).
Result<QDateTime> dateTimeFromAbsoluteTime(double seconds);
// The same date as milliseconds since 1970 (UTC), without an error made: nothing where
// dateTimeFromAbsoluteTime fails.
std::optional<qint64> msecsFromAbsoluteTime(double seconds);

} // namespace vorn::archive
