#pragma once

#include <string>
#include <vector>

namespace vorn::engine {

// Appends the names in the folder open as `fd` to `names`, "." and ".." left out, read from
// the folder's start with the kernel's listing call: a folder of a few hundred names takes
// one read and the read that finds its end. The descriptor stays open; its position is moved.
// 0, else the errno of the read that failed: a listing cut short is never taken as whole.
int readFolderNames(int fd, std::vector<std::string>& names);

} // namespace vorn::engine
