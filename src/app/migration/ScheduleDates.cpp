/*
 * Trims a schedule's date to the whole minute, measuring the excess in local time.
 */
#include "app/migration/ScheduleDates.h"

#include "core/store/ManagedObject.h"

#include <QDateTime>

namespace vorn::app {

void putDateScheduleOnWholeMinute(store::ManagedObject& rule) {
    if (!rule.isKindOf(u"DateSchedule")) return;
    const QDateTime date = rule.value(u"date").toDateTime();
    if (!date.isValid()) return;
    const QTime local = date.toLocalTime().time();
    // At 10:15:30.250 this is 30250, and subtracting it from the original date gives 10:15:00.000
    // without changing its time zone.
    const int past = local.second() * 1000 + local.msec();
    if (past > 0) rule.setValue(u"date", date.addMSecs(-past));
}

} // namespace vorn::app
