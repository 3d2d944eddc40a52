#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorn::model {

class RuleMatching;

// The relation codes a stored criterion holds in "rel".
enum RuleRelation : int {
    kRelContains = 0,
    kRelDoesNotContain = 1,
    kRelBeginsWith = 2,
    kRelEndsWith = 3,
    kRelIs = 4,
    kRelIsNot = 5,
    kRelLessThan = 6,
    kRelGreaterThan = 7,
    kRelSameDayAsToday = 8,
    kRelWithinLast = 9,
    kRelBefore = 10, // the same as less than
    kRelAfter = 11,  // the same as greater than
};

// The unit of "within the last count units".
enum RuleDateUnit : int { kUnitDays = 0, kUnitWeeks = 1, kUnitMonths = 2, kUnitYears = 3 };

// The three comparisons of criteria: the item's value first, the criterion's second. A value the
// item lacks is none (or an invalid date). A relation that doesn't fit the comparison is
// reported to the matching and doesn't match.

// Case-insensitive by Unicode case folding. A missing item string matches only "does not
// contain" and "is not".
bool compareString(const std::optional<QString>& item, const QString& criterion, int rel,
                   RuleMatching& matching);
// A missing item number equals nothing and is neither less nor greater: it matches only "is not".
bool compareNumber(std::optional<qint64> item, qint64 criterion, int rel, RuleMatching& matching);
// Both dates as calendar dates of the local time zone. "Same day as today" and "within the last"
// read now from the matching's clock. A missing item date matches only "is not".
bool compareDate(const QDateTime& item, int rel, qint64 count, int unit, const QDateTime& criterion,
                 RuleMatching& matching);

// Whole calendar units (days, weeks, months, years) from one moment to a later one, in local
// time; negative when `to` comes first. None for an unknown unit.
std::optional<qint64> wholeUnitsBetween(const QDateTime& from, const QDateTime& to, int unit);

} // namespace vorn::model
