#pragma once

#include <string_view>

namespace vorn::fs {

// Whether the name at the end of `path` is listed in its folder's ".hidden" file (one name a
// line), the desktop's way of hiding items without renaming them. The last folder's list is
// kept per thread and read again only when the file changed.
bool isListedInHiddenFile(std::string_view path);

} // namespace vorn::fs
