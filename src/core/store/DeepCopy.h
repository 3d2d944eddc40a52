#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace vorn::store {

class ManagedObject;
class ObjectContext;

// Copies an object and what it reaches through its relationships, guided by the model.
struct DeepCopyOptions {
    // Relationship keys not followed: the copies leave them empty. Every other relationship,
    // inverses included, is followed, so name the keys that lead out of the part to copy.
    QSet<QString> keysNotFollowed;
    // Attribute keys not copied (the copy keeps what awakeFromInsert gave it).
    QSet<QString> attributesNotCopied;
};

// Inserts into target (the original's context when nullptr) a copy of original and,
// recursively, of every object reached through relationships not in keysNotFollowed. Each
// object is copied once: identity maps originals to copies (pass one in to read it afterwards
// or to share copies across calls; an object enters the map before its relationships are
// followed, so cycles end).
ManagedObject* deepCopy(ManagedObject* original, const DeepCopyOptions& options = {},
                        QHash<ManagedObject*, ManagedObject*>* identity = nullptr,
                        ObjectContext* target = nullptr);

} // namespace vorn::store
