#pragma once

#include "core/store/Predicate.h"

#include <QString>

#include <functional>
#include <vector>

namespace vorn::store {

class ManagedObject;

struct SortDescriptor {
    QString key; // an attribute
    bool ascending = true;
};

// What to fetch: objects of an entity (and its sub-entities unless told otherwise) that match
// the predicate and the filter, sorted. Objects inserted, changed or deleted in the context and
// not yet saved are taken into account.
struct FetchRequest {
    QString entityName;
    Predicate predicate = {};
    // A C++ test applied in memory after the predicate; use the predicate for anything a large
    // table should narrow in SQL.
    std::function<bool(const ManagedObject&)> filter = {};
    std::vector<SortDescriptor> sort = {};
    bool includeSubentities = true;
    int limit = 0; // 0: no limit
    // false: only the rows as saved are matched, and objects inserted or changed since are not
    // looked at (deleted ones are still left out). Spares a context with many unsaved objects a
    // pass over all of them, for lookups whose caller keeps track of its own new objects. A child
    // context always looks at them.
    bool includePendingChanges = true;
};

} // namespace vorn::store
