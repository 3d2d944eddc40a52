#pragma once

#include <string>
#include <string_view>

namespace vorn::copier {

// The path without trailing slashes: "link/" names the link's target, and the copier works on
// the link itself. The root folder stays "/".
std::string_view withoutTrailingSlashes(std::string_view path);

// The path of `name` in the folder at `folder` (no trailing slashes), for reports.
std::string pathInFolder(std::string_view folder, std::string_view name);

} // namespace vorn::copier
