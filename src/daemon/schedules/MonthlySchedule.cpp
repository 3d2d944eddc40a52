/*
 * Finds the next run of a rule that repeats every so many months, and puts the rule into words.
 * nextRunAfter first turns away rules that can't run, then steps from the starting month by the
 * stride, gets each month's days from matchingDaysInMonth as a bit mask, and answers the first
 * local time later than the date. The search ends two years after now, not after the date asked
 * about.
 */
#include "daemon/schedules/MonthlySchedule.h"

#include "core/util/LocalizedString.h"
#include "core/util/WallClock.h"

#include <QLocale>

#include <bit>

namespace vorn::schedules {

namespace {

constexpr quint32 kWeekDaysMask = 0x7F;
constexpr quint32 kOccurrencesMask = 0x3F;     // bit 0 last, bits 1 to 5 first to fifth
constexpr quint32 kMonthDaysMask = 0xFFFFFFFE; // bits 1 to 31

// Months counted from January of year 0, so that stepping by a stride is plain arithmetic.
qint64 monthIndex(qint64 year, int month) {
    // March 2024 is 2024 * 12 + 2 = 24290; dividing by 12 gives back the year, and the remainder
    // plus one the month.
    return year * 12 + (month - 1);
}

quint32 dayBit(int day) {
    return 1u << day;
}

} // namespace

quint32 MonthlySchedule::matchingDaysInMonth(int month, int year) const {
    const QDate first(year, month, 1);
    if (!first.isValid()) return 0;
    const int length = first.daysInMonth();
    // For 30 days this is 2^31 - 2, bits 1 to 30. The shift is done in 64 bits because a month of
    // 31 days shifts by 32, which a 32-bit value doesn't allow.
    const quint32 daysOfThisMonth = quint32((quint64(1) << (length + 1)) - 2);
    if (!byWeek()) return days() & daysOfThisMonth;

    quint32 matches = 0;
    const int firstWeekDay = first.dayOfWeek() % 7; // Qt counts Monday 1 .. Sunday 7
    for (int weekDay = 0; weekDay < 7; ++weekDay) {
        if ((dayOfWeek() & (1u << weekDay)) == 0) continue;
        // In a month of 31 days that starts on a Wednesday (3), the first Monday (1) is 1 + (1 - 3
        // + 7) % 7 = 6, and count is (31 - 6) / 7 + 1 = 4: the 6th, 13th, 20th and 27th. A fifth
        // Monday then matches nothing.
        const int firstDay = 1 + (weekDay - firstWeekDay + 7) % 7;
        const int count = (length - firstDay) / 7 + 1;
        for (int occurrence = 1; occurrence <= count; ++occurrence)
            if (weekType() & (1u << occurrence)) matches |= dayBit(firstDay + 7 * (occurrence - 1));
        // The last occurrence is also the fourth or fifth; when both are chosen they set the same
        // bit, so the day counts once.
        if (weekType() & 1u) matches |= dayBit(firstDay + 7 * (count - 1));
    }
    return matches;
}

std::optional<QDateTime> MonthlySchedule::nextRunAfter(const QDateTime& date,
                                                       const QDateTime& now) const {
    const int step = stride();
    // A stride of 0 would divide by zero below, and the loop could never move forward with it.
    if (!date.isValid() || !now.isValid() || step <= 0) return std::nullopt;
    if (startingMonth() < 1 || startingMonth() > 12 || startingYear() < 1) return std::nullopt;
    if (!QTime::isValid(hour(), minute(), 0)) return std::nullopt;
    const bool anyDay = byWeek() ? (dayOfWeek() & kWeekDaysMask) && (weekType() & kOccurrencesMask)
                                 : (days() & kMonthDaysMask) != 0;
    if (!anyDay) return std::nullopt;

    const QDateTime local = date.toLocalTime();
    const QDateTime horizon = now.toLocalTime().addYears(2);
    const qint64 horizonMonth = monthIndex(horizon.date().year(), horizon.date().month());
    qint64 month = monthIndex(startingYear(), startingMonth());
    // Months before the date's own are stepped over in one go, keeping the cycle's phase.
    const qint64 dateMonth = monthIndex(local.date().year(), local.date().month());
    // The gap is rounded up to whole strides. From January 2024 with a stride of 3, a date in May
    // 2024 is 4 months on; (4 + 2) / 3 * 3 = 6 leads to July, still in the January, April, July
    // cycle.
    if (month < dateMonth) month += (dateMonth - month + step - 1) / step * step;

    // At most one look per stride between the date and the horizon.
    for (; month <= horizonMonth; month += step) {
        const int year = int(month / 12);
        const int monthOfYear = int(month % 12) + 1;
        const QDate first(year, monthOfYear, 1);
        if (localWallClockTime(first, QTime(1, 1, 1)) > horizon) return std::nullopt;
        const quint32 matches = matchingDaysInMonth(monthOfYear, year);
        for (int day = 1; day <= first.daysInMonth(); ++day) {
            if ((matches & dayBit(day)) == 0) continue;
            const QDateTime candidate =
                localWallClockTime(QDate(year, monthOfYear, day), QTime(hour(), minute()));
            // Strictly later: asked from the very time of a run, the rule answers the one after
            // it. Earlier days of the date's own month are passed over here as well.
            if (candidate > local) return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime>
MonthlySchedule::nextRunFromDate(const std::optional<QDateTime>& date) const {
    if (!date) return std::nullopt;
    return nextRunAfter(*date, QDateTime::currentDateTime());
}

QString MonthlySchedule::dayPartText() const {
    if (byWeek()) {
        static const char* const kOccurrenceWords[] = {"last",  "first",  "second",
                                                       "third", "fourth", "fifth"};
        QString occurrence;
        const quint32 occurrences = weekType() & kOccurrencesMask;
        // The mask keeps the index within the six words, and the check keeps out zero, for which
        // countr_zero would answer 32.
        if (occurrences)
            occurrence = localizedString(kOccurrenceWords[std::countr_zero(occurrences)]);
        QString weekDayName;
        const quint32 weekDays = dayOfWeek() & kWeekDaysMask;
        if (weekDays) {
            const int weekDay = std::countr_zero(weekDays);
            // QLocale numbers Sunday 7, while the rule's bits number it 0.
            weekDayName = QLocale().dayName(weekDay == 0 ? 7 : weekDay, QLocale::LongFormat);
        }
        return QStringLiteral("the %1 %2").arg(occurrence, weekDayName);
    }

    QList<int> chosen;
    for (int day = 1; day <= 31; ++day)
        if (days() & dayBit(day)) chosen.append(day);
    switch (chosen.size()) {
    case 0:
        return localizedString("[No Days]");
    case 1:
        return localizedFormat("day %d", chosen.first());
    case 2:
        return QString::asprintf("days %d and %d", chosen.first(), chosen.last());
    // Days 1, 15 and 20 read "days 1, 15, and 20": each day but the last brings its own comma.
    default: {
        QString text = localizedString("days ");
        for (qsizetype i = 0; i + 1 < chosen.size(); ++i)
            text += QString::asprintf("%d, ", chosen.at(i));
        return text + QString::asprintf("and %d", chosen.last());
    }
    }
}

QString MonthlySchedule::stringValue() const {
    const QString timePart = QString::asprintf("%d:%02d", hour(), minute());
    if (stride() == 1)
        return localizedObjectFormat("Every month on %@ at %@", {dayPartText(), timePart});
    return localizedObjectFormat("Every %@ months on %@ at %@",
                                 {QString::number(stride()), dayPartText(), timePart});
}

} // namespace vorn::schedules
