#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

// What the run-on-mount pair reads and sets on a root. The model's roots answer it; keeping it
// this narrow leaves the vocabulary free of the model and of volume handling.
class AutorunRoot {
public:
    enum class Kind { Volume, Itemized, Other };

    virtual ~AutorunRoot() = default;
    virtual Kind autorunKind() const = 0;
    virtual QString completePath() const = 0;
    virtual bool autorunOnMount() const = 0;
    // Sets "autorunOnMount" on this root and on every root inside it, depth first, wherever the
    // root has that property and its value differs.
    virtual void setAutorunOnMountRecursively(bool value) = 0;
    virtual std::vector<AutorunRoot*> containedRoots() const = 0;
};

// The mount point of the volume that holds a path, or nothing when it can't be found.
using MountPathForPath = std::function<std::optional<QString>(const QString& path)>;

// Mount path -> run-on-mount flag.
using AutorunStatus = QHash<QString, bool>;

// The run-on-mount flags of a script's volume roots (its roots, and the volume roots directly
// inside its list roots), by mount path; the first root met for a mount path wins. A script
// without roots (or none at all) gives an empty map.
AutorunStatus autorunStatusForMountPoints(std::span<AutorunRoot* const> scriptRoots,
                                          const MountPathForPath& mountPathForPath);

// Gives a volume root (or each volume root directly inside a list root) whose mount path has an
// entry that flag, passed down to the roots inside it; other roots are left alone. Used when a
// root is replaced, so the volume keeps its run-on-mount setting.
void restoreAutorunState(AutorunRoot& root, const AutorunStatus& status,
                         const MountPathForPath& mountPathForPath);

} // namespace vorn
