#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::engine {

// One root's folder whose listing is filtered: its absolute path and the top folder of the
// volume that holds it (empty when that is unknown).
struct ExclusionFolder {
    std::string_view path;
    std::string_view mountPath;
};

// The folder's path relative to its volume's top folder: "" for the top folder itself.
std::string_view volumeRelativePath(const ExclusionFolder& folder);

// Removes the names that are never items: system bookkeeping found everywhere (trash folders,
// index and desktop databases, "._" companions), the bookkeeping at a volume's top folder, and
// everything inside caches, logs and the system's own volatile places. Each root's folder is
// asked in order; a folder whose content is all volatile empties the list.
void removeBuiltInExclusions(std::vector<std::string>& names,
                             std::span<const ExclusionFolder> folders);

} // namespace vorn::engine
