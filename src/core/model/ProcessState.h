#pragma once

#include <atomic>

namespace vorn::model {

// Whether runs of this process post desktop notices. A batch turns it off while its members
// run, so that only the batch posts one.
std::atomic<bool>& showGrowlNotifications();

} // namespace vorn::model
