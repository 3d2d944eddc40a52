/*
 * Copies an object graph with deepCopy, then walks the map from originals to copies to set the
 * identity and schedule attributes. duplicateMOSubgraph takes the same path with nothing excluded.
 */
#include "core/model/Duplication.h"

#include "core/store/DeepCopy.h"
#include "core/store/ManagedObject.h"
#include "core/util/UniqueID.h"

#include <QDateTime>

namespace vorn::model {

store::ManagedObject* duplicatePartialMOSubgraph(store::ManagedObject* object, bool newUUIDs,
                                                 const QSet<QString>& excludedKeys) {
    if (!object) return nullptr;
    store::DeepCopyOptions options;
    // One set serves both purposes, as a key may name a relationship or an attribute. The loop
    // below also leaves excluded attributes unset.
    options.keysNotFollowed = excludedKeys;
    options.attributesNotCopied = excludedKeys;
    QHash<store::ManagedObject*, store::ManagedObject*> identity;
    store::ManagedObject* copy = store::deepCopy(object, options, &identity);

    // Read once, so that all schedules copied by one call carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = identity.cbegin(); it != identity.cend(); ++it) {
        store::ManagedObject* duplicate = it.value();
        const auto& entity = duplicate->entity();
        if (entity.hasAttribute(u"uuid") && !excludedKeys.contains(QStringLiteral("uuid")))
            duplicate->setValue(u"uuid",
                                newUUIDs ? QVariant(newUniqueID()) : it.key()->value(u"uuid"));
        if (entity.hasAttribute(u"lastScheduleModification") &&
            !excludedKeys.contains(QStringLiteral("lastScheduleModification")))
            duplicate->setValue(u"lastScheduleModification", now);
    }
    return copy;
}

store::ManagedObject* duplicateMOSubgraph(store::ManagedObject* object, bool newUUIDs) {
    return duplicatePartialMOSubgraph(object, newUUIDs, {});
}

} // namespace vorn::model
