#pragma once

#include <span>
#include <string>
#include <vector>

namespace vorn::engine {

// Marks the names of a folder's children (each listed once) that a root folding case takes
// for one another: "Case.txt" and "case.txt" would be one object there, so neither may be
// copied over or deleted for the other. Every name of such a group is marked; none wins.
// clashing[i] answers for names[i].
void markNameClashes(std::span<const std::string> names, std::vector<bool>& clashing);

} // namespace vorn::engine
