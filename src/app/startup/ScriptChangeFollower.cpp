/*
 * Listens to the context's change signal and sorts the updated objects by their type and by the
 * names of the changed properties. The loop only collects scripts, in two sets; what was recorded
 * for them is dropped after it. A script reached through several changed objects is therefore
 * handled once per signal.
 */
#include "app/startup/ScriptChangeFollower.h"

#include "app/daemon/MonitorDataReset.h"
#include "core/model/Root.h"
#include "core/model/Rule.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/model/VolumeRoot.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"

#include <QSet>

namespace vorn::app {

namespace {

// These are property names as the change set gives them; a renamed property has to be renamed here
// too, or its changes pass unnoticed.
const QSet<QString> kScriptRootKeys = {QStringLiteral("roots"), QStringLiteral("masterRoot"),
                                       QStringLiteral("archive")};
const QSet<QString> kPlaceKeys = {QStringLiteral("path"), QStringLiteral("volumeUUID"),
                                  QStringLiteral("urlString"), QStringLiteral("containedRoots")};

// A changed "lastSeenFSPath" alone counts for a volume root with an empty UUID, and for no other
// root.
bool changesPlace(const model::Root& root, const QSet<QString>& keys) {
    if (keys.intersects(kPlaceKeys)) return true;
    // A volume known by no UUID is found where it was last seen. A volume known by its UUID
    // gets that path from the engine whenever it is mounted elsewhere: no change of place.
    const auto* volume = dynamic_cast<const model::VolumeRoot*>(&root);
    return volume && volume->volumeUUID().isEmpty() &&
           keys.contains(QStringLiteral("lastSeenFSPath"));
}

} // namespace

ScriptChangeFollower::ScriptChangeFollower(store::ObjectContext& context,
                                           std::function<bool()> storeUpdateInProgress,
                                           QObject* parent)
    : QObject(parent), storeUpdateInProgress_(std::move(storeUpdateInProgress)) {
    connect(&context, &store::ObjectContext::objectsDidChange, this,
            &ScriptChangeFollower::objectsDidChange);
}

void ScriptChangeFollower::objectsDidChange(const store::ChangeSet& changes) {
    // An empty function counts as no update in progress. Changes signalled during an update are
    // dropped, not kept for later.
    if (storeUpdateInProgress_ && storeUpdateInProgress_()) return;
    QSet<model::RunScript*> staleCatalogs;
    QSet<const model::Script*> monitorDataToForget;
    for (auto it = changes.updated.cbegin(); it != changes.updated.cend(); ++it) {
        store::ManagedObject* object = it.key();
        // A deleted object can still be listed as updated; it is passed over before its relations
        // are read.
        if (object->isDeleted()) continue;
        if (auto* script = dynamic_cast<model::RunScript*>(object)) {
            if (it.value().intersects(kScriptRootKeys)) staleCatalogs.insert(script);
        } else if (const auto* root = dynamic_cast<const model::Root*>(object)) {
            // A root without an owner has no catalog to clear.
            if (changesPlace(*root, it.value()))
                if (model::RunScript* owner = root->owner()) staleCatalogs.insert(owner);
        } else if (const auto* rule = dynamic_cast<const model::Rule*>(object)) {
            // Other edits of a rule don't count. Settings can be shared, so the switch reaches
            // each script that uses them.
            if (it.value().contains(QStringLiteral("enabled")))
                if (const model::Settings* settings = rule->settings())
                    for (const model::Script* user :
                         settings->toManyAs<model::Script>(u"scriptUsers"))
                        monitorDataToForget.insert(user);
        }
    }
    // A catalog that can't be cleared is logged, and the remaining scripts still get their turn.
    for (model::RunScript* script : staleCatalogs)
        if (const Status cleared = script->clearCatalog(); !cleared)
            logMessage(cleared.error().toString());
    for (const model::Script* script : monitorDataToForget)
        forgetMonitorData(*script);
}

} // namespace vorn::app
