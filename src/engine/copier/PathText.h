#pragma once

#include <string>
#include <string_view>

namespace vorn::copier {

// The path of `name` in the folder at `folder` (no trailing slashes), for reports.
std::string pathInFolder(std::string_view folder, std::string_view name);

} // namespace vorn::copier
