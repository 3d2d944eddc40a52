#pragma once

#include <QCollator>

#include <string>
#include <vector>

namespace vorn::engine {

// Sorts file names (their bytes) as the user's language sorts them, by the collator given
// (case-insensitive for listings). Names the collator holds equal keep their byte order, so
// a walk is the same every time.
void sortNamesByCollator(std::vector<std::string>& names, const QCollator& collator);

} // namespace vorn::engine
