#pragma once

#include "core/store/Model.h"

namespace vorn::schedules {

// Sets the classes of the date, monthly and delay rules on a script model, so that the
// programs that ask for next runs (the daemon, the application) get their answers.
void setScheduleRuleClasses(store::Model& model);

} // namespace vorn::schedules
