#pragma once

#include "core/util/Result.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::copier {

// How the copier opens folders: never through a link, never inherited by a child process.
inline constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls `visit` with the name and the directory-entry type (DT_DIR, DT_UNKNOWN, ...) of each
// entry of the folder open as `folderFd`, "." and ".." left out. Stops at the first failure of
// the listing (an error about `reportPath`) or of a visit.
Status forEachEntry(int folderFd, std::string_view reportPath,
                    const std::function<Status(const char* name, unsigned char type)>& visit);

// Appends "/name" to a path while one item is dealt with.
class PathStep {
public:
    PathStep(std::string& path, std::string_view name) : path_(path), length_(path.size()) {
        path_ += '/';
        path_ += name;
    }
    ~PathStep() { path_.resize(length_); }
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;

private:
    std::string& path_;
    size_t length_;
};

} // namespace vorn::copier
