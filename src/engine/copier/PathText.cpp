/*
 * Joins a folder's path and a name, adding a slash unless the folder ends in one.
 */
#include "engine/copier/PathText.h"

namespace vorn::copier {

std::string pathInFolder(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!path.ends_with('/')) path += '/';
    return path.append(name);
}

} // namespace vorn::copier
