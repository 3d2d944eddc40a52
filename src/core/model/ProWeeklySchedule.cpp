/*
 * Turns a stored day mask and a set of times into the next run date and a display text, both built
 * on the sorted list from timesAscending().
 */
#include "core/model/ProWeeklySchedule.h"

#include "core/model/WeeklyRunSearch.h"
#include "core/util/LocalizedString.h"

#include <QLocale>

#include <algorithm>

namespace vorn::model {

bool ProWeeklySchedule::dayAtIndex(int index) const {
    // The range test comes first because shifting by a negative or too large index is undefined. A
    // mask of 42 (bits 1, 3 and 5) selects Monday, Wednesday and Friday.
    return index >= 0 && index < 7 && (days() & (1u << index)) != 0;
}

bool ProWeeklySchedule::matchesHour(int hour, int minute) const {
    for (const store::ManagedObject* time : toMany(u"times"))
        if (time->value(u"hour").toInt() == hour && time->value(u"minute").toInt() == minute)
            return true;
    return false;
}

QList<QTime> ProWeeklySchedule::timesAscending() const {
    QList<QTime> times;
    for (const store::ManagedObject* member : toMany(u"times")) {
        const int hour = member->value(u"hour").toInt();
        const int minute = member->value(u"minute").toInt();
        if (QTime::isValid(hour, minute, 0)) times.append(QTime(hour, minute));
    }
    std::sort(times.begin(), times.end());
    // std::unique drops only neighbouring duplicates, so the list must be sorted by now.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::optional<QDateTime>
ProWeeklySchedule::nextRunFromDate(const std::optional<QDateTime>& date) const {
    if (!date) return std::nullopt;
    return nextWeeklyRun(*date, days(), timesAscending());
}

QString ProWeeklySchedule::stringValue() const {
    const QLocale locale;
    QString daysText;
    // QLocale numbers Monday 1 to Sunday 7, so bit 0 is asked for as day 7.
    for (int day = 0; day < 7; ++day)
        if (dayAtIndex(day))
            daysText +=
                QStringLiteral(", ") + locale.dayName(day == 0 ? 7 : day, QLocale::ShortFormat);
    // Each name was added with a leading ", ", which mid(2) removes.
    daysText = daysText.size() < 2 ? localizedString("[No Days]") : daysText.mid(2);

    QString timesText;
    for (const QTime& time : timesAscending())
        timesText += QStringLiteral(", ") + locale.toString(time, QLocale::ShortFormat);
    timesText = timesText.isEmpty() ? localizedString("[No Times]") : timesText.mid(2);

    return localizedObjectFormat("%@ at %@", {daysText, timesText});
}

} // namespace vorn::model
