#pragma once

#include "core/util/DateComparison.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace vorn::fs {

// A date in the catalog form: whole seconds since 1904-01-01 00:00:00 GMT in 48 bits (a 16-bit
// high and a 32-bit low part) and a fraction in units of 1/65535 s. All zero means "no date".
struct UTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;

    bool isZero() const { return highSeconds == 0 && lowSeconds == 0 && fraction == 0; }
    uint64_t wholeSeconds() const { return (uint64_t(highSeconds) << 32) | lowSeconds; }
    bool operator==(const UTCDateTime&) const = default;

    // The 8-byte big-endian form (high, low, fraction) of the creation-date attribute.
    static constexpr size_t kByteSize = 8;
    std::array<char, kByteSize> toBytes() const;
    static std::optional<UTCDateTime> fromBytes(std::string_view bytes);
};

// Seconds between the catalog epoch (1904) and the Unix epoch (1970).
inline constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

// A file-system time as the kernel keeps it: Unix seconds and nanoseconds. Snapshots hold dates
// in this form so that a copy gets its source's times to the nanosecond; comparisons go
// through the catalog form.
struct FileTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;

    // The zero time stands for "no date" (a file system without birth times).
    bool isZero() const { return seconds == 0 && nanoseconds == 0; }
    bool operator==(const FileTime&) const = default;
    auto operator<=>(const FileTime&) const = default;

    static FileTime fromTimespec(const timespec& ts);
    timespec toTimespec() const;

    // The catalog form; a time before 1904 gives the zero date, one past its range the largest.
    UTCDateTime toUTCDateTime() const;
    // The earliest time whose catalog form is the given one, so that a round trip through a
    // file system with nanosecond times gives back the same catalog date.
    static FileTime fromUTCDateTime(const UTCDateTime& date);

    // epoch + (whole seconds + fraction / 65535) of the catalog form; a null date for zero.
    QDateTime toDateTime() const;
    // The same date as decisions compare it, without making a QDateTime.
    ComparedDate toComparedDate() const;
    // The date to the millisecond; a null date gives the zero time.
    static FileTime fromDateTime(const QDateTime& date);
};

} // namespace vorn::fs
