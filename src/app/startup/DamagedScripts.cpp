/*
 * Checks each script's objects for loops, and logs and shows an alert for each one that fails. It
 * changes no script, and one damaged script doesn't stop the check of those after it.
 */
#include "app/startup/DamagedScripts.h"

#include "app/base/Alerts.h"
#include "core/model/ObjectLoops.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

namespace vorn::app {

int reportDamagedScripts(const QList<store::ManagedObject*>& scripts, AlertPresenter& alerts) {
    int damaged = 0;
    for (const store::ManagedObject* script : scripts) {
        const Status sound = model::checkScriptLoops(*script);
        if (sound.ok()) continue;
        ++damaged;
        logMessage(sound.error().toString());
        // One alert per damaged script, carrying the check's own description.
        alerts.present({localizedString("A script is damaged"),
                        localizedObjectFormat("%@\n\nIt can't be run. Your other scripts are "
                                              "not affected.",
                                              {sound.error().description()}),
                        {localizedString("OK")}});
    }
    return damaged;
}

} // namespace vorn::app
