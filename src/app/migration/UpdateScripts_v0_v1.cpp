/*
 * Copies the attributes of the first StoreInformation object to a new UserPreferences object, as a
 * copy by entity name can't follow the renaming.
 */
#include "app/migration/UpdateScripts_v0_v1.h"

#include "core/store/ManagedObject.h"

namespace vorn::app {

Status UpdateScripts_v0_v1::convertStoreInformation() {
    Result<QList<Object*>> information = oldObjectsOfEntity(QStringLiteral("StoreInformation"));
    if (!information.ok()) return information.error();
    if (!information->isEmpty())
        copyAttributes(*information->first(), *insertNew(QStringLiteral("UserPreferences")));
    return {};
}

} // namespace vorn::app
