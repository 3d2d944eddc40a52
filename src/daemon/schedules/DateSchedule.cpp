/*
 * Answers a one-time rule's next run from its stored date alone: the date itself until it has
 * passed, then none.
 */
#include "daemon/schedules/DateSchedule.h"

#include "core/util/LocalizedString.h"

#include <QLocale>

namespace vorn::schedules {

QDateTime DateSchedule::date() const {
    const QDateTime stored = value(u"date").toDateTime();
    return stored.isValid() ? stored.toLocalTime() : QDateTime();
}

std::optional<QDateTime> DateSchedule::nextRunFromDate(const std::optional<QDateTime>& from) const {
    const QDateTime runAt = date();
    // With 10:00 stored, asking from 10:00 still answers 10:00, while asking from 10:01 answers
    // none.
    if (!from || !runAt.isValid() || runAt < *from) return std::nullopt;
    return runAt;
}

QString DateSchedule::stringValue() const {
    return localizedObjectFormat("One-time run: %@",
                                 {QLocale().toString(date(), QLocale::ShortFormat)});
}

} // namespace vorn::schedules
