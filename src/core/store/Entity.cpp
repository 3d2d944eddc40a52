/*
 * Answers kind and name questions about an entity, by walking up its parents (starting with
 * itself, so it is a kind of itself) or by hash lookup.
 */
#include "core/store/Entity.h"

namespace vorn::store {

bool Entity::isKindOf(const Entity& other) const {
    for (const Entity* e = this; e; e = e->parent_)
        if (e == &other) return true;
    return false;
}

bool Entity::isKindOf(QStringView entityName) const {
    for (const Entity* e = this; e; e = e->parent_)
        if (e->name_ == entityName) return true;
    return false;
}

namespace {
template <typename T>
const T* findByName(const QMultiHash<size_t, const T*>& table, QStringView name) {
    const size_t h = qHash(name);
    // Different names can share a hash, so each entry under h is compared by name. The tables must
    // be filled with the same qHash() of the name, or lookups miss.
    for (auto it = table.constFind(h); it != table.cend() && it.key() == h; ++it)
        if ((*it)->name == name) return *it;
    return nullptr;
}
} // namespace

const Attribute* Entity::attribute(QStringView name) const {
    return findByName(attributeByName_, name);
}

const Relationship* Entity::relationship(QStringView name) const {
    return findByName(relationshipByName_, name);
}

} // namespace vorn::store
