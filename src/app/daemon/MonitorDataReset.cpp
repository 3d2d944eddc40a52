/*
 * Gathers the uuids of a run script's leaf roots and sends them to the daemon in one message.
 */
#include "app/daemon/MonitorDataReset.h"

#include "app/daemon/DaemonMessages.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"

#include <QSet>

namespace vorn::app {

void forgetMonitorData(const model::Script& script) {
    const auto* runScript = dynamic_cast<const model::RunScript*>(&script);
    if (!runScript) return;
    QStringList uuids;
    // A leaf met under two roots is sent once; the list keeps the order in which leaves were
    // found.
    QSet<const model::Root*> seen;
    for (const model::Root* root : runScript->rootsArray())
        for (const model::Root* leaf : root->leafRoots())
            if (!seen.contains(leaf)) {
                seen.insert(leaf);
                uuids << leaf->uuid();
            }
    if (!uuids.isEmpty()) daemonMessages::stopMonitoringRoots(uuids);
}

} // namespace vorn::app
