#pragma once

#include "core/store/ManagedObject.h"

namespace vorn::model {

// One side of a script: a folder, a volume, a disk image, a network volume or a list of
// folders. A bare Root is unset.
class Root : public store::ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    QString localFSPath() const { return value(u"localFSPath").toString(); }
    void setLocalFSPath(const QString& path) { setValue(u"localFSPath", path.isEmpty() ? QVariant() : QVariant(path)); }
    QString lastSeenFSPath() const { return value(u"lastSeenFSPath").toString(); }
    double order() const { return value(u"order").toDouble(); }

    // The roots this one contains, by "order".
    QList<Root*> containedRootsArray() const;
    bool hasAttribute(QStringView key) const;

protected:
    void awakeFromInsert() override;
};

// Sets key to value on the root and, depth first, on every root it contains, wherever the
// root's entity has that key and the value differs.
void recursivelyTraverseRootSettingValueForKey(Root* root, const QVariant& value, const QString& key);

} // namespace vorn::model
