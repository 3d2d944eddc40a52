/*
 * Converts between QDateTime and a count of seconds from the start of 2001, going through whole
 * milliseconds since 1970. Reading checks the range first, so a damaged number becomes an error
 * and not a nonsense date.
 */
#include "core/archive/AbsoluteTime.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiveFormat.h"

#include <cmath>

namespace vorn::archive {

namespace {
constexpr const char* kLocBadDate = "62D5CD8C-E303-4B95-8783-EE614A1347CB";
constexpr double kMaxSeconds = 1e13; // about 300,000 years either way
} // namespace

double absoluteTimeFromDateTime(const QDateTime& dateTime) {
    return double(dateTime.toMSecsSinceEpoch() - keyed::kUnixSecondsAt2001 * 1000) / 1000.0;
}

std::optional<qint64> msecsFromAbsoluteTime(double seconds) {
    // NaN and infinities are refused before rounding. The limit keeps the product at 1e16
    // milliseconds at most, well within 64 bits; 1.5 seconds becomes 1500 plus the offset.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) return std::nullopt;
    return std::llround(seconds * 1000.0) + keyed::kUnixSecondsAt2001 * 1000;
}

Result<QDateTime> dateTimeFromAbsoluteTime(double seconds) {
    const std::optional<qint64> ms = msecsFromAbsoluteTime(seconds);
    if (!ms) return corruptArchive(kLocBadDate, QStringLiteral("date out of range"));
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

} // namespace vorn::archive
