#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

namespace vorn::engine {

// What an interrupted run can leave in a folder. Neither is ever an item: it is not the
// user's, and copying it to other roots would spread it.
enum class LeftoverKind {
    // "<UUID>.tmpvorncopy": an unfinished new copy, or an old version already replaced.
    TemporaryCopy,
    // ".DeleteMe-<UUID>": an object set aside while its replacement was put in place.
    SetAside,
};

// One leftover seen in a real listing of a root's folder.
struct ScanLeftover {
    QByteArray folder; // the folder's path relative to the roots ("" for the roots' folders)
    int root = 0;
    std::string name;
    LeftoverKind kind = LeftoverKind::TemporaryCopy;
};

// The kind of a name, or none for a name that is no leftover.
bool leftoverKindOf(std::string_view name, LeftoverKind& kind);

} // namespace vorn::engine
