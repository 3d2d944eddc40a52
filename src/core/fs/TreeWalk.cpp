/*
 * Walks a folder tree by recursion. walkTree checks the root and takes its device number;
 * walkFolder then lists a folder through readFolder, shows each child to the visitor and descends
 * where the visitor's answer, the child's type and its device allow it. A Stop travels back up
 * through the levels as false.
 */
#include "core/fs/TreeWalk.h"

#include "core/util/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace vorn::fs {

namespace {
struct Child {
    std::string name;
    struct stat status;
};

// The folder's entries, read and closed before any of them is visited.
std::vector<Child> readFolder(const std::string& path) {
    std::vector<Child> children;
    // O_NOFOLLOW makes the open fail, and the folder pass as empty, if a symbolic link took its
    // place after its status was read.
    UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) return children;
    DIR* dir = fdopendir(folder.get());
    if (!dir) return children;
    // From here the listing owns the descriptor and closedir closes it.
    const int fd = folder.release();
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        Child child{std::string(name), {}};
        if (fstatat(fd, entry->d_name, &child.status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        children.push_back(std::move(child));
    }
    closedir(dir);
    return children;
}

// Answers false once the visitor asked to stop.
bool walkFolder(const std::string& path, dev_t device, bool stayOnDevice,
                const std::function<WalkStep(const WalkEntry&)>& visit) {
    std::string childPath;
    for (const Child& child : readFolder(path)) {
        childPath = path;
        // A root of "/" already ends in a slash: its child usr becomes /usr, not //usr.
        if (childPath.empty() || childPath.back() != '/') childPath += '/';
        childPath += child.name;
        // The entry refers to childPath and child, which don't outlast this round, so a visitor
        // must copy what it wants to keep.
        const WalkStep step = visit(WalkEntry{childPath, child.name, child.status});
        if (step == WalkStep::Stop) return false;
        if (step == WalkStep::SkipChildren || !S_ISDIR(child.status.st_mode)) continue;
        if (stayOnDevice && child.status.st_dev != device) continue;
        if (!walkFolder(childPath, device, stayOnDevice, visit)) return false;
    }
    return true;
}
} // namespace

void walkTree(const std::string& root, bool stayOnDevice,
              const std::function<WalkStep(const WalkEntry&)>& visit) {
    struct stat rootStatus {};
    if (lstat(root.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode)) return;
    walkFolder(root, rootStatus.st_dev, stayOnDevice, visit);
}

} // namespace vorn::fs
