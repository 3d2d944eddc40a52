/*
 * Renders an object's ID as text, with a fixed placeholder when there is no entity.
 */
#include "core/store/ObjectID.h"

#include "core/store/Entity.h"

namespace vorn::store {

QString ObjectID::toString() const {
    if (!entity_) return QStringLiteral("(no object)");
    return QStringLiteral("%1/%2/%3").arg(storeUUID_, entity_->name()).arg(key_);
}

} // namespace vorn::store
