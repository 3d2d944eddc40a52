/*
 * Compares an object's text, number or date with a criterion's operand under a given relation. A
 * relation that doesn't suit the kind of value is reported through RuleMatching and matches
 * nothing. Missing values satisfy only the negative relations. "Within the last" rests on
 * wholeUnitsBetween(), which estimates a distance from the calendar dates and then corrects it by
 * the time of day.
 */
#include "core/model/RuleComparisons.h"

#include "core/model/RuleMatching.h"

namespace vorn::model {

namespace {

void reportBadRelation(RuleMatching& matching, const char* comparison, int rel) {
    matching.reportStoredFault(
        QStringLiteral("Bad relation in %1 %2").arg(QLatin1String(comparison)).arg(rel));
}

// Steps a whole number of units from a moment, keeping its local wall-clock time.
QDateTime addUnits(const QDateTime& from, qint64 count, int unit) {
    switch (unit) {
    case kUnitMonths:
        return from.addMonths(int(count));
    case kUnitYears:
        return from.addYears(int(count));
    // Only days arrive here, since wholeUnitsBetween() counts weeks in days.
    default:
        return from.addDays(count);
    }
}

// The calendar distance by dates alone, before the time of day is looked at.
qint64 calendarDistance(const QDate& from, const QDate& to, int unit) {
    switch (unit) {
    case kUnitMonths:
        // Days of the month are ignored: 31 January to 1 March counts as 2 months, which the
        // caller then corrects.
        return qint64(to.year() - from.year()) * 12 + (to.month() - from.month());
    case kUnitYears:
        return to.year() - from.year();
    default:
        return from.daysTo(to);
    }
}

} // namespace

bool compareString(const std::optional<QString>& item, const QString& criterion, int rel,
                   RuleMatching& matching) {
    // The relation is checked before the item, so a bad one is reported even when the object has
    // no such text.
    switch (rel) {
    case kRelContains:
    case kRelDoesNotContain:
    case kRelBeginsWith:
    case kRelEndsWith:
    case kRelIs:
    case kRelIsNot:
    case kRelLessThan:
    case kRelGreaterThan:
    case kRelBefore:
    case kRelAfter:
        break;
    default:
        reportBadRelation(matching, "compareString:", rel);
        return false;
    }
    if (!item) return rel == kRelDoesNotContain || rel == kRelIsNot;
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    switch (rel) {
    case kRelContains:
        return item->contains(criterion, cs);
    case kRelDoesNotContain:
        return !item->contains(criterion, cs);
    case kRelBeginsWith:
        return item->startsWith(criterion, cs);
    case kRelEndsWith:
        return item->endsWith(criterion, cs);
    case kRelIs:
        return item->compare(criterion, cs) == 0;
    case kRelIsNot:
        return item->compare(criterion, cs) != 0;
    case kRelLessThan:
    case kRelBefore:
        return item->compare(criterion, cs) < 0;
    // Only "greater than" and "after" are left, as the first switch has turned away any other
    // relation.
    default:
        return item->compare(criterion, cs) > 0;
    }
}

bool compareNumber(std::optional<qint64> item, qint64 criterion, int rel, RuleMatching& matching) {
    switch (rel) {
    case kRelIs:
        return item && *item == criterion;
    case kRelIsNot:
        return !item || *item != criterion;
    case kRelLessThan:
    case kRelBefore:
        return item && *item < criterion;
    case kRelGreaterThan:
    case kRelAfter:
        return item && *item > criterion;
    default:
        reportBadRelation(matching, "compareNumber:", rel);
        return false;
    }
}

bool compareDate(const QDateTime& item, int rel, qint64 count, int unit, const QDateTime& criterion,
                 RuleMatching& matching) {
    switch (rel) {
    case kRelIs:
        return item.isValid() && criterion.isValid() && item == criterion;
    case kRelIsNot:
        // An invalid date on either side counts as different, the exact opposite of kRelIs.
        return !item.isValid() || !criterion.isValid() || item != criterion;
    case kRelLessThan:
    case kRelBefore:
        return item.isValid() && criterion.isValid() && item < criterion;
    case kRelGreaterThan:
    case kRelAfter:
        return item.isValid() && criterion.isValid() && item > criterion;
    case kRelSameDayAsToday:
        // Both moments are converted to local time first, so "today" is the user's calendar day.
        return item.isValid() && item.toLocalTime().date() == matching.now().toLocalTime().date();
    case kRelWithinLast: {
        // For an invalid item the current time stands in, so that a bad unit is still noticed and
        // reported. The validity test below then rejects the item.
        const std::optional<qint64> units =
            wholeUnitsBetween(item.isValid() ? item : matching.now(), matching.now(), unit);
        if (!units) {
            matching.reportStoredFault(
                QStringLiteral("Internal error: got weird unit for RelWithin: %1").arg(unit));
            return false;
        }
        // With a count of 3 days, an item 2 days and 5 hours old gives 2 and matches, while one
        // exactly 3 days old gives 3 and doesn't.
        return item.isValid() && *units < count;
    }
    default:
        reportBadRelation(matching, "compareDate:", rel);
        return false;
    }
}

std::optional<qint64> wholeUnitsBetween(const QDateTime& from, const QDateTime& to, int unit) {
    // This relies on kUnitDays being the lowest unit and kUnitYears the highest.
    if (unit < kUnitDays || unit > kUnitYears) return std::nullopt;
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    const int stepUnit = unit == kUnitWeeks ? kUnitDays : unit;
    // From 31 January to 1 March this gives 2 months. Two months added to the start is 31 March,
    // past the end, so the result drops to 1.
    qint64 n = calendarDistance(start.date(), end.date(), stepUnit);
    // The dates alone overcount by one when the time of day hasn't come round yet.
    if (n > 0 && addUnits(start, n, stepUnit) > end) --n;
    // The mirror case for an end before the start: 10 May 12:00 to 8 May 18:00 is -2 by dates, but
    // two days back is 8 May 12:00, before the end, so the result is -1.
    if (n < 0 && addUnits(start, n, stepUnit) < end) ++n;
    // Division drops the remainder, so 13 days are 1 whole week.
    return unit == kUnitWeeks ? n / 7 : n;
}

} // namespace vorn::model
