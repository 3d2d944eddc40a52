/*
 * Works out when a script that repeats after a delay runs next. The overload given a script looks
 * through its run logs for the latest finished end, the other passes none, and both hand over to
 * nextRunAfter. Hours and minutes are added as elapsed seconds, while days, weeks and months move
 * the local calendar date.
 */
#include "daemon/schedules/DelaySchedule.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "core/util/WallClock.h"

#include <limits>

namespace vorn::schedules {

namespace {

// A local date moved by whole days or months of the calendar: the clock time stays the same
// across daylight-saving changes.
QDateTime addCalendar(const QDateTime& local, qint64 days, qint64 months) {
    QDate date = local.date().addDays(days);
    // The amount is stored as an unsigned 32-bit number, so it is capped before it is narrowed to
    // int. A day the target month lacks becomes its last: 31 January plus one month is 28 or 29
    // February.
    date = date.addMonths(int(std::min<qint64>(months, std::numeric_limits<int>::max())));
    return localWallClockTime(date, local.time());
}

// The date moved by `amount` units; none for a unit this rule doesn't know.
std::optional<QDateTime> addUnits(const QDateTime& date, int unit, qint64 amount) {
    const QDateTime local = date.toLocalTime();
    switch (unit) {
    case DelaySchedule::Hours:
        return local.addSecs(amount * 60 * 60);
    case DelaySchedule::Days:
        return addCalendar(local, amount, 0);
    case DelaySchedule::Weeks:
        return addCalendar(local, 7 * amount, 0);
    case DelaySchedule::Months:
        return addCalendar(local, 0, amount);
    case DelaySchedule::Minutes:
        return local.addSecs(amount * 60);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QDateTime> DelaySchedule::lastFinishedRunEnd(const model::Script& script) {
    std::optional<QDateTime> latest;
    for (const model::AbstractRunLog* log : script.runLogs()) {
        const int result = log->result();
        // Runs with any other result are passed over, so a failed run doesn't push the next one
        // back.
        if (result != model::kRunResultCompleted && result != model::kRunResultCanceled) continue;
        const QDateTime end = log->endTime();
        // The latest end is sought by comparison, so the order of the logs doesn't matter.
        if (end.isValid() && (!latest || end > *latest)) latest = end;
    }
    return latest;
}

std::optional<QDateTime>
DelaySchedule::nextRunAfter(const std::optional<QDateTime>& date,
                            const std::optional<QDateTime>& lastRunEnd) const {
    if (!date || !date->isValid()) return std::nullopt;
    const int kind = unit();
    if (lastRunEnd) {
        const std::optional<QDateTime> due = addUnits(*lastRunEnd, kind, amount());
        if (!due) return std::nullopt;
        // With a delay of 3 days and a last end on Monday 10:00, asking from Tuesday 10:00 answers
        // Thursday 10:00. Asking from Friday 10:00 finds that overdue and answers Saturday 10:00.
        // A due time equal to the date counts as overdue too.
        if (*due > *date) return due;
    }
    // Overdue (or never run): soon, one step of the unit's size from now on.
    switch (kind) {
    case Hours:
        return addUnits(*date, Hours, 1);
    case Days:
    case Weeks:
    case Months:
        return addUnits(*date, Days, 1);
    case Minutes:
        return addUnits(*date, Minutes, 1);
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> DelaySchedule::nextRunFromDate(const std::optional<QDateTime>& date,
                                                        const model::Script& script) const {
    return nextRunAfter(date, lastFinishedRunEnd(script));
}

std::optional<QDateTime>
DelaySchedule::nextRunFromDate(const std::optional<QDateTime>& date) const {
    return nextRunAfter(date, std::nullopt);
}

QString DelaySchedule::stringValue() const {
    static const char* const kUnitWords[] = {"hours", "days", "weeks", "months", "minutes"};
    const int kind = unit();
    // The range check keeps the index inside the word table; a unit outside it gives an empty
    // word.
    const QString unitWord =
        kind >= Hours && kind <= Minutes ? localizedString(kUnitWords[kind]) : QString();
    return localizedObjectFormat("%@ %@ after last run", {QString::number(amount()), unitWord});
}

} // namespace vorn::schedules
