/*
 * Collects the uuids of a run script's leaf roots and sends them to the daemon in one message. The
 * rule variant repeats this for each script that uses the rule's settings.
 */
#include "app/MonitorDataReset.h"

#include "app/DaemonMessages.h"
#include "core/model/Root.h"
#include "core/model/Rule.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"

#include <QSet>

namespace vorn::app {

void forgetMonitorData(const model::Script& script) {
    const auto* runScript = dynamic_cast<const model::RunScript*>(&script);
    if (!runScript) return;
    QStringList uuids;
    // Leaves are compared by address, so one reached through two roots is sent once.
    QSet<const model::Root*> seen;
    for (const model::Root* root : runScript->rootsArray())
        for (const model::Root* leaf : root->leafRoots())
            if (!seen.contains(leaf)) {
                seen.insert(leaf);
                uuids << leaf->uuid();
            }
    if (!uuids.isEmpty()) daemonMessages::stopMonitoringRoots(uuids);
}

void forgetMonitorDataOfRule(const model::Rule& rule) {
    const model::Settings* settings = rule.settings();
    if (!settings) return;
    for (const model::Script* script : settings->toManyAs<model::Script>(u"scriptUsers"))
        forgetMonitorData(*script);
}

} // namespace vorn::app
