#pragma once

#include "core/util/Result.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace vorn::store {

class ManagedObject;
struct ContextData;
struct ObjectState;

// A row as the store holds it now.
struct StoredRow {
    std::vector<QVariant> values; // per attribute slot (transient slots null)
    std::vector<qint64> keys;     // per relationship slot (-1: not kept in this row)
    qint64 version = 0;
};

// Reads the object's row as the store holds it now (nothing when the row is gone).
Result<std::optional<StoredRow>> readStoredRow(ContextData& d, const ObjectState& s);

// Whether a property this context changed keeps its own value when a stored row comes in;
// storeChanged says whether the store's value differs from the one the object started from.
using KeepLocal = std::function<bool(const QString& key, bool storeChanged)>;

// Brings a stored row into an object. Properties this context changed keep their value when
// keepLocal says so (merge); the others take the store's. The row becomes the new base.
void adoptRow(ContextData& d, ManagedObject* object, const StoredRow& row,
              const KeepLocal& keepLocal);

} // namespace vorn::store
