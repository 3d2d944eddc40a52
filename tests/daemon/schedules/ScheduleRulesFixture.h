#pragma once

#include "core/model/ModelFixture.h"
#include "core/model/ScheduleAnswers.h"
#include "daemon/schedules/ScheduleClasses.h"

#include "support/ScopedTimeZone.h"

namespace vorn::test {

// A script store whose model carries the date, monthly and delay rule classes, in a zone with
// daylight-saving changes: in 2026 its clocks go from 02:00 to 03:00 on 29 March and from 03:00
// back to 02:00 on 25 October.
class ScheduleRulesFixture : public ModelFixture {
protected:
    void SetUp() override {
        schedules::setScheduleRuleClasses(model);
        open();
    }

    ScopedTimeZone zone{"Europe/Berlin"};
};

} // namespace vorn::test
