/*
 * Carries the run-on-mount flags of volume roots over a change of roots, keyed by mount path. One
 * function gathers the flags into a map, the other looks up the same kind of key and applies what
 * it finds. Both choose their volumes through one helper, so they agree on which roots count.
 */
#include "core/codes/AutorunState.h"

namespace vorn {

namespace {

// The volume roots a root stands for: itself, or those directly inside a list root.
std::vector<AutorunRoot*> volumeRootsOf(AutorunRoot& root) {
    switch (root.autorunKind()) {
    case AutorunRoot::Kind::Volume:
        return {&root};
    case AutorunRoot::Kind::Itemized: {
        std::vector<AutorunRoot*> volumes;
        // Goes one level down only: an itemized root inside this one is passed over together with
        // its volumes.
        for (AutorunRoot* contained : root.containedRoots())
            if (contained && contained->autorunKind() == AutorunRoot::Kind::Volume)
                volumes.push_back(contained);
        return volumes;
    }
    case AutorunRoot::Kind::Other:
        break;
    }
    return {};
}

} // namespace

AutorunStatus autorunStatusForMountPoints(std::span<AutorunRoot* const> scriptRoots,
                                          const MountPathForPath& mountPathForPath) {
    AutorunStatus status;
    for (AutorunRoot* root : scriptRoots) {
        if (!root) continue;
        for (AutorunRoot* volume : volumeRootsOf(*root)) {
            const std::optional<QString> mountPath = mountPathForPath(volume->completePath());
            // QHash::insert replaces an existing value, so without the contains test the last root
            // would win.
            if (mountPath && !status.contains(*mountPath))
                status.insert(*mountPath, volume->autorunOnMount());
        }
    }
    return status;
}

void restoreAutorunState(AutorunRoot& root, const AutorunStatus& status,
                         const MountPathForPath& mountPathForPath) {
    for (AutorunRoot* volume : volumeRootsOf(root)) {
        const std::optional<QString> mountPath = mountPathForPath(volume->completePath());
        if (!mountPath) continue;
        auto it = status.constFind(*mountPath);
        // A missing entry must not be taken for a stored false, hence the iterator test.
        if (it != status.constEnd()) volume->setAutorunOnMountRecursively(it.value());
    }
}

} // namespace vorn
