#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vorn::fs {

enum class WalkStep { Continue, SkipChildren, Stop };

struct WalkEntry {
    const std::string& path; // the full path
    std::string_view name;
    const struct stat& status; // of the entry itself, never of a link's target
};

// Visits every object below `root` (not the root itself), depth first, parents before their
// children, without following symbolic links. With `stayOnDevice`, folders on another file
// system are visited but not entered. One folder is open at a time, so deep trees need no more
// descriptors than shallow ones. Unreadable folders and vanished entries are passed over.
void walkTree(const std::string& root, bool stayOnDevice,
              const std::function<WalkStep(const WalkEntry&)>& visit);

} // namespace vorn::fs
