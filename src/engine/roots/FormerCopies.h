#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorn::engine {

// The files a formerly encrypted root may still hold in their encrypted form, each under its
// name plus the suffix. Until a whole run after the switch has looked, any such name may be one:
// the root held nothing else. From then on only the ones a run found and left in place may be
// (the catalog's stamp remembers them), so a file the user names so later is an ordinary file.
class FormerCopies {
public:
    // Any stored name with the suffix may be an encrypted copy.
    void mayBeAny();
    // Only these stored paths, relative to the root, may be.
    void mayBeOnly(const std::vector<std::string>& paths);
    bool mayBe(std::string_view relativePath) const;

    // A file in its encrypted form found by the run, by its stored path; any thread.
    void noteFound(std::string_view relativePath) const;
    void forgetFound();
    // The files that may still be encrypted copies and are still there in the root's folder,
    // sorted: of those known, the ones left; where any name may be one, the ones the run found
    // and left. Looked at through the folder's descriptor while it is open (rootFd), else by
    // its path. A path that can't be looked at counts as still there.
    std::vector<std::string> stillThere(int rootFd, const std::string& rootPath) const;

private:
    std::optional<std::unordered_set<std::string>> known_;
    mutable std::mutex mutex_;
    mutable std::set<std::string> found_;
};

} // namespace vorn::engine
