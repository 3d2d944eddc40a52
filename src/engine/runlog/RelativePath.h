#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn::engine {

// A path relative to another: climb `climbs` components (".."), then descend along `descent`.
struct RelativePath {
    std::size_t climbs = 0;
    std::string_view descent; // the tail of the new path, its components after the shared ones
};

// newPath relative to previousPath, both split into components at "/" (empty components are
// skipped): the components they share at the start are left out, each further component of
// previousPath is climbed and newPath's remaining components are descended. Equal paths give no
// climb and an empty descent. Compares bytes, so UTF-8 paths compare as their strings.
RelativePath relativePath(std::string_view newPath, std::string_view previousPath);

// The same as text: ".." per climb, then the descent, joined by "/"; no previous path counts as
// the empty one. "a/b" after "a/c" gives "../b"; equal paths give "".
QString relativePathOfPath(const QString& newPath, const std::optional<QString>& previousPath);

} // namespace vorn::engine
