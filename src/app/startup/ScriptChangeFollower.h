#pragma once

#include "core/store/ChangeSet.h"

#include <QObject>

#include <functional>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::app {

// Follows every change made in the application's context, whatever made it (an editor, a
// well, a drop, an import, an undo), and keeps what the engines recorded for a script from
// misleading its next run:
//  - a run script whose roots, master root or archive change, or one of whose roots changes
//    its place (a path, a volume's UUID, a server's URL, a list's members, the mount path of a
//    volume known by nothing else), loses its catalog: read against other places, the catalog
//    would make the next run take missing files for deletions;
//  - a rule switched on or off makes the daemon forget the monitor data of the scripts that
//    use it, or items in folders recorded as unchanged would be skipped.
// Nothing happens while the store is being opened or converted.
class ScriptChangeFollower : public QObject {
    Q_OBJECT
public:
    ScriptChangeFollower(store::ObjectContext& context, std::function<bool()> storeUpdateInProgress,
                         QObject* parent = nullptr);

private:
    void objectsDidChange(const store::ChangeSet& changes);

    std::function<bool()> storeUpdateInProgress_;
};

} // namespace vorn::app
