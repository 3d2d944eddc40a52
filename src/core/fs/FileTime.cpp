/*
 * Converts file dates between Unix time, the 1904-based catalog form, its eight-byte encoding and
 * Qt dates. Output to QDateTime and ComparedDate passes through the catalog form and so takes on
 * its fraction steps and range limits, while the timespec conversions keep the nanoseconds.
 */
#include "core/fs/FileTime.h"

namespace vorn::fs {

namespace {
constexpr uint64_t kMaxCatalogSeconds = (uint64_t(1) << 48) - 1;
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
} // namespace

std::array<char, UTCDateTime::kByteSize> UTCDateTime::toBytes() const {
    std::array<char, kByteSize> b{};
    b[0] = char(highSeconds >> 8);
    b[1] = char(highSeconds);
    for (int i = 0; i < 4; ++i)
        b[2 + i] = char(lowSeconds >> (24 - 8 * i));
    b[6] = char(fraction >> 8);
    b[7] = char(fraction);
    return b;
}

std::optional<UTCDateTime> UTCDateTime::fromBytes(std::string_view bytes) {
    if (bytes.size() != kByteSize) return std::nullopt;
    // The step through uint8_t matters where char is signed: 0xFF would otherwise widen to
    // 0xFFFFFFFF and overwrite the higher bytes when combined.
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
    UTCDateTime d;
    d.highSeconds = uint16_t(byte(0) << 8 | byte(1));
    d.lowSeconds = byte(2) << 24 | byte(3) << 16 | byte(4) << 8 | byte(5);
    d.fraction = uint16_t(byte(6) << 8 | byte(7));
    return d;
}

FileTime FileTime::fromTimespec(const timespec& ts) {
    return FileTime{int64_t(ts.tv_sec), uint32_t(ts.tv_nsec)};
}

timespec FileTime::toTimespec() const {
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(nanoseconds);
    return ts;
}

UTCDateTime FileTime::toUTCDateTime() const {
    // Tested while the value is still signed: a time before 1904 would wrap to a huge number in
    // the unsigned sum below.
    if (isZero() || seconds < -kSecondsFrom1904To1970) return {};
    const uint64_t whole = uint64_t(seconds + kSecondsFrom1904To1970);
    // The fraction 0xFFFE is the largest the truncating division below can give: 999,999,999 ns
    // becomes 65534.
    if (whole > kMaxCatalogSeconds) return UTCDateTime{0xFFFF, 0xFFFFFFFF, 0xFFFE};
    UTCDateTime date;
    date.highSeconds = uint16_t(whole >> 32);
    date.lowSeconds = uint32_t(whole);
    // Truncates: 500,000,000 ns gives 32767. fromUTCDateTime turns that into 499,992,371 ns, which
    // gives 32767 again.
    date.fraction = uint16_t(uint64_t(nanoseconds) * 65535 / kNanosecondsPerSecond);
    return date;
}

FileTime FileTime::fromUTCDateTime(const UTCDateTime& date) {
    if (date.isZero()) return {};
    FileTime t;
    t.seconds = int64_t(date.wholeSeconds()) - kSecondsFrom1904To1970;
    // Rounded up: the truncating conversion back then lands on the same fraction.
    t.nanoseconds = uint32_t((uint64_t(date.fraction) * kNanosecondsPerSecond + 65534) / 65535);
    // A fraction of 65535 comes out as exactly 1,000,000,000 ns, which is no valid nanosecond
    // part, so it is capped.
    if (t.nanoseconds >= kNanosecondsPerSecond) t.nanoseconds = uint32_t(kNanosecondsPerSecond - 1);
    return t;
}

QDateTime FileTime::toDateTime() const {
    return toComparedDate().toDateTime();
}

ComparedDate FileTime::toComparedDate() const {
    const UTCDateTime date = toUTCDateTime();
    if (date.isZero()) return {};
    // fraction * 1000 / 65535 to the nearest millisecond; never exactly half way, as 65535 is odd.
    const qint64 fractionMs = (qint64(date.fraction) * 2000 + 65535) / (2 * 65535);
    return ComparedDate::fromMSecsSinceEpoch(
        (qint64(date.wholeSeconds()) - kSecondsFrom1904To1970) * 1000 + fractionMs);
}

FileTime FileTime::fromDateTime(const QDateTime& date) {
    if (!date.isValid()) return {};
    const qint64 ms = date.toMSecsSinceEpoch();
    qint64 secs = ms / 1000;
    qint64 rest = ms % 1000;
    // C++ division rounds toward zero, but nanoseconds must not be negative: -1500 ms splits into
    // -1 s and -500 ms, which becomes -2 s and 500,000,000 ns.
    if (rest < 0) {
        rest += 1000;
        secs -= 1;
    }
    return FileTime{secs, uint32_t(rest * 1'000'000)};
}

} // namespace vorn::fs
