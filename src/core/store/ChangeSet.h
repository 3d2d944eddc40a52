#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

namespace vorn::store {

class ManagedObject;

// What one batch of changes, or one save, did to a context's objects.
struct ChangeSet {
    QList<ManagedObject*> inserted;
    QList<ManagedObject*> deleted;
    // Updated objects and the keys that changed.
    QHash<ManagedObject*, QSet<QString>> updated;

    bool isEmpty() const { return inserted.isEmpty() && deleted.isEmpty() && updated.isEmpty(); }
};

} // namespace vorn::store

Q_DECLARE_METATYPE(vorn::store::ChangeSet)
