/*
 * Keeps which stored names may still be encrypted copies and which ones a run came across, and
 * checks on disk what is left of them. The allowed names are either unrestricted or a fixed set;
 * the found ones gather under a mutex.
 */
#include "engine/roots/FormerCopies.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorn::engine {

void FormerCopies::mayBeAny() {
    known_.reset();
}

void FormerCopies::mayBeOnly(const std::vector<std::string>& paths) {
    // An empty list still sets the value, so then no path may be one, the opposite of mayBeAny.
    known_.emplace(paths.begin(), paths.end());
}

bool FormerCopies::mayBe(std::string_view relativePath) const {
    return !known_ || known_->contains(std::string(relativePath));
}

void FormerCopies::noteFound(std::string_view relativePath) const {
    const std::lock_guard lock(mutex_);
    found_.emplace(relativePath);
}

void FormerCopies::forgetFound() {
    const std::lock_guard lock(mutex_);
    found_.clear();
}

std::vector<std::string> FormerCopies::stillThere(int rootFd, const std::string& rootPath) const {
    const std::lock_guard lock(mutex_);
    std::set<std::string> candidates = found_;
    // Known paths replace the found ones rather than adding to them.
    if (known_) candidates = std::set<std::string>(known_->begin(), known_->end());
    std::vector<std::string> left;
    for (const std::string& path : candidates) {
        struct stat st;
        const int looked = rootFd >= 0 ? ::fstatat(rootFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                       : ::lstat((rootPath + '/' + path).c_str(), &st);
        // A folder under the name is no copy. ENOENT and ENOTDIR (a parent that is now a file)
        // prove it gone; another error, such as EACCES, proves nothing, so the path is kept.
        if (looked == 0 ? !S_ISDIR(st.st_mode) : errno != ENOENT && errno != ENOTDIR)
            left.push_back(path);
    }
    return left;
}

} // namespace vorn::engine
