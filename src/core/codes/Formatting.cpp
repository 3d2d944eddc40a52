/*
 * Turns byte counts, durations and small numbers into localized text. Each function chooses a
 * pattern by the range its value falls in, after bringing the value into a form the pattern can
 * show: sizes lose their sign, durations become whole seconds.
 */
#include "core/codes/Formatting.h"

#include "core/util/LocalizedString.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

QString humanizedMagnitude(std::uint64_t n) {
    using ull = unsigned long long;
    // Units are powers of two: 1536 bytes reads "1.50 KB (1536 bytes)". The unit is chosen before
    // rounding, so 1048575 bytes still reads "1024.00 KB".
    constexpr std::uint64_t kKB = 1ull << 10, kMB = 1ull << 20, kGB = 1ull << 30;
    if (n < kKB) return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%qu bytes"), ull(n));
    if (n < kMB)
        return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%4.2f KB (%qu bytes)"),
                               double(n) / double(kKB), ull(n));
    if (n < kGB)
        return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%4.2f MB (%qu bytes)"),
                               double(n) / double(kMB), ull(n));
    return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%4.2f GB (%qu bytes)"),
                           double(n) / double(kGB), ull(n));
}

} // namespace

QString humanizedSize(std::int64_t bytes) {
    if (bytes >= 0) return humanizedMagnitude(std::uint64_t(bytes));
    // Through unsigned arithmetic, so that the most negative count has a magnitude too.
    return QStringLiteral("-") + humanizedMagnitude(0 - std::uint64_t(bytes));
}

QString stringForTimeInterval(double seconds) {
    // Whole seconds first (halves away from zero), so minutes and hours carry: 119.6 s is
    // 2 min 0 s, never 1 min 60 s. Out-of-range values are held to what the fields can show.
    constexpr double kLowest = std::numeric_limits<int>::min();
    // The largest int as a count of hours, so that total / 3600 below still fits an int.
    constexpr double kHighest = double(std::numeric_limits<int>::max()) * 3600.0;
    // std::clamp would let a NaN through, and llround has no defined result for it.
    if (std::isnan(seconds)) seconds = 0;
    const std::int64_t total = std::llround(std::clamp(seconds, kLowest, kHighest));
    // Negative totals end here too, without being split: -90 reads "-90 s". The lower clamp keeps
    // this cast in range.
    if (total < 60) return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%d s"), int(total));
    if (total < 3600)
        return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%d min %d s"), int(total / 60),
                               int(total % 60));
    // For 3725 the remainder after one hour is 125, giving "1 hrs 2 min 5 s".
    return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "%d hrs %d min %d s"),
                           int(total / 3600), int(total % 3600 / 60), int(total % 60));
}

QString stringForNumber(std::uint32_t number) {
    static const char* const kWords[] = {
        QT_TRANSLATE_NOOP("Localizable", "zero"),  QT_TRANSLATE_NOOP("Localizable", "one"),
        QT_TRANSLATE_NOOP("Localizable", "two"),   QT_TRANSLATE_NOOP("Localizable", "three"),
        QT_TRANSLATE_NOOP("Localizable", "four"),  QT_TRANSLATE_NOOP("Localizable", "five"),
        QT_TRANSLATE_NOOP("Localizable", "six"),   QT_TRANSLATE_NOOP("Localizable", "seven"),
        QT_TRANSLATE_NOOP("Localizable", "eight"), QT_TRANSLATE_NOOP("Localizable", "nine"),
        QT_TRANSLATE_NOOP("Localizable", "ten")};
    // The limit must match the last index of kWords, which holds eleven entries.
    if (number <= 10) return localizedString(kWords[number]);
    return QString::number(number);
}

} // namespace vorn
