/*
 * Pairs each of three rule names with the class that works out its next run, on the model the
 * caller passes in.
 */
#include "daemon/schedules/ScheduleClasses.h"

#include "daemon/schedules/DateSchedule.h"
#include "daemon/schedules/DelaySchedule.h"
#include "daemon/schedules/MonthlySchedule.h"

namespace vorn::schedules {

void setScheduleRuleClasses(store::Model& model) {
    model.setClass<DateSchedule>(QStringLiteral("DateSchedule"));
    model.setClass<MonthlySchedule>(QStringLiteral("MonthlySchedule"));
    model.setClass<DelaySchedule>(QStringLiteral("DelaySchedule"));
}

} // namespace vorn::schedules
