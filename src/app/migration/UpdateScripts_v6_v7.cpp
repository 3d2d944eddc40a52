/*
 * Converts a root and moves its icon bytes into a "RootIconData" object that the new root links
 * to.
 */
#include "app/migration/UpdateScripts_v6_v7.h"

#include "core/store/ManagedObject.h"

namespace vorn::app {

UpdateScripts::Converted UpdateScripts_v6_v7::convertRoot(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Converted made = UpdateScripts::convertRoot(old, {QStringLiteral("iconData")});
    if (!made.ok()) return made;
    Object* root = *made;
    const QVariant icon = old->value(u"iconData");
    // A null icon makes no object, and a root that already links to one keeps it.
    if (!icon.isNull() && !root->toOne(u"iconData")) {
        Object* iconData = insertNew(QStringLiteral("RootIconData"));
        iconData->setValue(u"archivedNSImage", icon.toByteArray());
        root->setToOne(u"iconData", iconData);
    }
    return root;
}

} // namespace vorn::app
