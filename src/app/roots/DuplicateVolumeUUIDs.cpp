/*
 * Clears the volume UUID of roots in a run script that share it but were last seen at different
 * paths, by collecting the distinct volume leaves and comparing each pair once.
 */
#include "app/roots/DuplicateVolumeUUIDs.h"

#include "core/model/RunScript.h"
#include "core/model/VolumeRoot.h"

#include <QSet>

namespace vorn::app {

void scrubDuplicateUUIDs(model::Script* script) {
    auto* runScript = dynamic_cast<model::RunScript*>(script);
    if (!runScript) return;
    QList<model::VolumeRoot*> leaves;
    QSet<model::Root*> seen;
    for (model::Root* root : runScript->rootsArray())
        for (model::Root* leaf : root->leafRoots())
            if (!seen.contains(leaf)) {
                seen.insert(leaf);
                if (auto* volume = dynamic_cast<model::VolumeRoot*>(leaf)) leaves << volume;
            }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        model::VolumeRoot* first = leaves[i];
        bool clashed = false;
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            model::VolumeRoot* later = leaves[j];
            if (first->lastSeenFSPath() != later->lastSeenFSPath() &&
                !first->volumeUUID().isEmpty() && first->volumeUUID() == later->volumeUUID()) {
                later->setValue(u"volumeUUID", QVariant());
                clashed = true;
            }
        }
        // Cleared only after the inner loop, which still needs this UUID to compare: with three
        // roots sharing one at three paths, clearing it at the first match would let the third
        // keep its own.
        if (clashed) first->setValue(u"volumeUUID", QVariant());
    }
}

} // namespace vorn::app
