#pragma once

#include "core/store/Model.h"

namespace vorn::monitor {

// The registered monitor-data model ("Monitor_v1") with RootInfo and FSMonitorData as the
// classes of its entities, for every program that opens monitor-data stores.
store::Model monitorModelWithClasses();

} // namespace vorn::monitor
