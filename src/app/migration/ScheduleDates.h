#pragma once

namespace vorn::store {
class ManagedObject;
}

namespace vorn::app {

// Moves the date of a "DateSchedule" back to the start of its minute in the local time zone
// (seconds and milliseconds dropped), since schedules fire on whole minutes. Other rules and a
// date already on a whole minute are left as they are.
void putDateScheduleOnWholeMinute(store::ManagedObject& rule);

} // namespace vorn::app
