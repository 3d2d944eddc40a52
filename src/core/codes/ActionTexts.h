#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// The text of a scan-tree item's action: 0 "Nothing", 1 "Excluded", 2 "Delete", 3 "Copy",
// 4 "Conflict", 5 "Error", 6 "Directory". Every other value reads "Copy": the run log stores a
// copy as 100 minus the index of the winning root.
QString descriptionForAction(std::uint32_t action);

} // namespace vorn
