#pragma once

#include <QHashFunctions>
#include <QString>

namespace vorn::store {

class Entity;

// Names one object of one store: its entity and its row key. An object inserted and not yet
// saved has a temporary ID (negative key) that becomes permanent when it is saved; compare
// IDs of saved objects to find the same object in another context on the same store.
class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const QString& storeUUID, const Entity* entity, qint64 key)
        : storeUUID_(storeUUID), entity_(entity), key_(key) {}

    bool isValid() const { return entity_ != nullptr; }
    bool isTemporary() const { return key_ < 0; }
    const QString& storeUUID() const { return storeUUID_; }
    const Entity* entity() const { return entity_; }
    // The row's "_pk" in its root entity's table (negative while temporary).
    qint64 key() const { return key_; }

    // "<storeUUID>/<Entity>/<key>", for logs and for handing an ID to another thread.
    QString toString() const;

    bool operator==(const ObjectID& other) const {
        return key_ == other.key_ && entity_ == other.entity_ && storeUUID_ == other.storeUUID_;
    }
    bool operator!=(const ObjectID& other) const { return !(*this == other); }

private:
    QString storeUUID_;
    const Entity* entity_ = nullptr;
    qint64 key_ = 0;
};

inline size_t qHash(const ObjectID& id, size_t seed = 0) {
    return qHashMulti(seed, id.key(), id.entity());
}

} // namespace vorn::store
