#pragma once

#include "core/fs/ItemAttributes.h"
#include "engine/copier/ForkCopier.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::copier {

// When the locking flags (immutable, append-only) of a copy are set: at once, or after the
// copy has been renamed into place (a locked object can't be renamed).
enum class Locks { Now, Later };

// What the steps of one copy share: the options, the attribute switches read once, reused
// snapshots, and the paths of the object being copied and of its copy, which grow and shrink
// as a folder copy goes down and up.
struct CopyContext {
    CopyContext(const CopyOptions& options, bool processIsRoot);

    const CopyOptions& options;
    fs::AttributeSwitches switches;
    // Only a privileged process may set the locking flags; others copy without them.
    bool carriesLocks = false;
    fs::ItemAttributes scratch;
    // One per level of a folder copy, each apart, so that a deeper level never moves a shallower
    // one; none until a folder is copied (a copy of one file allocates nothing for them).
    std::vector<std::unique_ptr<fs::ItemAttributes>> folderSnapshots;
    std::string sourcePath;
    std::string newPath;
    std::string topName; // the name the copied object gets

    // Gives the copy at newPath the snapshot's attributes: by descriptor when there is one,
    // else by path. The Finder's "has been inited" flag is cleared, so the copy is placed anew.
    // A file the copier has just made whose state is known is not asked for it.
    Status applyAttributes(fs::ItemAttributes& attributes, int fd, Locks locks,
                           const std::optional<fs::ItemAttributes::NewFileState>& newFile = {});

    // Tells the callback that the object at newPath was made; its non-zero answer is the error.
    // The copied object itself (depth 0) is named by topName.
    Status notify(int depth, std::string_view name);
};

} // namespace vorn::copier
