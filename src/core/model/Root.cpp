#include "core/model/Root.h"

#include "core/store/OrderedMembers.h"
#include "core/util/UniqueID.h"

namespace vorn::model {

void Root::awakeFromInsert() { setValue(u"uuid", newUniqueID()); }

QList<Root*> Root::containedRootsArray() const {
    QList<Root*> roots;
    for (store::ManagedObject* o : store::ordered::sortedMembers(this, u"containedRoots"))
        if (auto* r = dynamic_cast<Root*>(o)) roots.append(r);
    return roots;
}

bool Root::hasAttribute(QStringView key) const { return entity().hasAttribute(key); }

void recursivelyTraverseRootSettingValueForKey(Root* root, const QVariant& value, const QString& key) {
    if (!root) return;
    if ((root->entity().hasAttribute(key) || root->entity().hasRelationship(key)) && root->value(key) != value) root->setValue(key, value);
    for (Root* contained : root->containedRootsArray()) recursivelyTraverseRootSettingValueForKey(contained, value, key);
}

} // namespace vorn::model
